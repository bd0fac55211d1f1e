// TkvButton: a push button that paints itself - a flat face inside the raised 3-D frame, an
// outline on the button Enter would press, a centred caption that does not move when pressed, an
// embossed caption when disabled, a dotted focus rectangle - and tells when the pointer enters or
// leaves it.
#include "skin/KvButton.h"

#include <QApplication>
#include <QPainter>

#include "skin/SkinFont.h"

namespace dravik {

namespace {
// The raised push-button frame of the classic look: a highlight and a dark shadow outside, a
// light and a shadow inside. Returns the rectangle inside it.
QRect RaisedFrame(QPainter& p, QRect r) {
  auto edge = [&p](const QRect& r, TColor topLeft, TColor bottomRight) {
    p.setPen(ToQColor(topLeft));
    p.drawLine(r.left(), r.bottom() - 1, r.left(), r.top());
    p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    p.setPen(ToQColor(bottomRight));
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.bottom(), r.right(), r.top());
  };
  edge(r, clBtnHighlight, cl3DDkShadow);
  r.adjust(1, 1, -1, -1);
  edge(r, cl3DLight, clBtnShadow);
  return r.adjusted(1, 1, -1, -1);
}
}  // namespace

TkvButton::TkvButton(QWidget* Owner) : QPushButton(Owner) {
  resize(75, 25);
  setFocusPolicy(Qt::StrongFocus);
  setFont(SkinFont());
  // The active button is the focused one, or the default one while no other button has focus.
  connect(qApp, &QApplication::focusChanged, this, [this] { FollowActiveButton(); });
}

TkvButton::~TkvButton() {
  // Focus moves while the widgets below are torn down: this button must not hear of it.
  disconnect(qApp, nullptr, this, nullptr);
}

void TkvButton::SetColor(TColor Value) {
  if (Value == color_) return;
  color_ = Value;
  update();
}

void TkvButton::SetButtonStyle(bool ADefault) {
  if (ADefault == isActive_) return;
  isActive_ = ADefault;
  repaint();
}

void TkvButton::FollowActiveButton() {
  const QWidget* focus = window() ? window()->focusWidget() : nullptr;
  const bool otherButtonFocused = focus != nullptr && focus != this && qobject_cast<const QPushButton*>(focus);
  SetButtonStyle(hasFocus() || (isDefault() && !otherButtonFocused));
}

void TkvButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool pressed = isDown();
  const bool focused = hasFocus();
  QRect r(0, 0, width(), height());
  auto rectangle = [&p](const QRect& r) { p.drawRect(r.adjusted(0, 0, -1, -1)); };

  if (isActive_ || focused) {
    p.setPen(ToQColor(clWindowFrame));
    p.setBrush(Qt::NoBrush);
    rectangle(r);
    r.adjust(1, 1, -1, -1);
  }
  p.setPen(ToQColor(clBtnShadow));
  p.setBrush(ToQColor(color_));
  if (pressed) {
    rectangle(r);
    r.adjust(1, 1, -1, -1);
  } else {
    r = RaisedFrame(p, r);
  }
  p.fillRect(r, ToQColor(color_));

  p.setFont(font());
  const QFontMetrics metrics(font());
  const int w = metrics.horizontalAdvance(text());
  const int h = metrics.height();
  const int x = width() / 2 - w / 2;
  const int y = height() / 2 - h / 2;
  p.setBrush(Qt::NoBrush);
  const QRect caption(x, y, w, h);
  if (!isEnabled()) {
    p.setPen(ToQColor(clBtnHighlight));
    p.drawText(caption.translated(1, 1), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text());
    p.setPen(ToQColor(clBtnShadow));
  } else {
    p.setPen(palette().color(QPalette::ButtonText));
  }
  p.drawText(caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text());

  if (isActive_ && focused) {
    // The dotted focus rectangle inverts what it crosses.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QPen dots(QColor(255, 255, 255), 1, Qt::DotLine);
    p.setPen(dots);
    p.setBrush(Qt::NoBrush);
    rectangle(QRect(0, 0, width(), height()).adjusted(4, 4, -4, -4));
  }
}

void TkvButton::enterEvent(QEnterEvent* event) {
  QPushButton::enterEvent(event);
  if (OnMouseEnter) OnMouseEnter(this);
}

void TkvButton::leaveEvent(QEvent* event) {
  QPushButton::leaveEvent(event);
  if (OnMouseLeave) OnMouseLeave(this);
}

}  // namespace dravik
