// TkvForm: the program's own window frame. It takes the form's border away and draws the whole
// window itself - the frame picture stretched by its nine pieces, the outlined caption, its own
// close, maximise and minimise buttons - moves and sizes the window from its zones, and turns grey
// while the application is inactive.
#include "skin/KvForm.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <algorithm>

namespace dravik {

namespace {
// CornerSize is the side of each corner's sizing square. It is also the height of the caption
// strip that moves the form and takes double-clicks.
constexpr int CornerSize = 24;
constexpr int EdgeSize = 3;
// The frame picture's edge pieces are repeated along the window in strips of this many pixels.
constexpr int StripStep = 25;
constexpr int CaptionTop = 7;
// Pixels of this colour become transparent in the system-button glyphs.
constexpr QRgb GlyphKey = qRgb(255, 0, 255);

struct TZone {
  Qt::CursorShape cursor;
  Qt::Edges edges;  // empty: move
};
// Indexed by the zone HitZoneAt returns: 0 nothing, 1 to 4 the corners, 5 to 8 the left, right,
// top and bottom edges, 9 the caption strip. Empty edges mean a move, but zone 0 is never tracked
// because a press needs a non-zero zone.
const TZone Zones[10] = {
    {Qt::ArrowCursor, {}},
    {Qt::SizeFDiagCursor, Qt::TopEdge | Qt::LeftEdge},
    {Qt::SizeBDiagCursor, Qt::TopEdge | Qt::RightEdge},
    {Qt::SizeBDiagCursor, Qt::BottomEdge | Qt::LeftEdge},
    {Qt::SizeFDiagCursor, Qt::BottomEdge | Qt::RightEdge},
    {Qt::SizeHorCursor, Qt::LeftEdge},
    {Qt::SizeHorCursor, Qt::RightEdge},
    {Qt::SizeVerCursor, Qt::TopEdge},
    {Qt::SizeVerCursor, Qt::BottomEdge},
    {Qt::PointingHandCursor, {}},
};

QPixmap Glyph(const QString& name) {
  QPixmap pixmap = QPixmap::fromImage(QImage(":/skin/" + name + ".bmp"));
  pixmap.setMask(pixmap.createMaskFromColor(GlyphKey));
  return pixmap;
}
}  // namespace

// Corners are tested before edges, so (2,2) is zone 1 rather than 5, and all bounds are inclusive.
// For example, with size 300x200, the point (298,100) misses every corner and lands in 297..300,
// giving zone 6. A form that is not sizeable only has zone 9, and a maximised one only zone 0.
int HitZoneAt(QPoint P, QSize S, bool Sizeable, bool Maximized) {
  if (Maximized) return 0;
  const int x = P.x(), y = P.y(), w = S.width(), h = S.height();
  auto in = [x, y](int x0, int x1, int y0, int y1) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
  if (Sizeable) {
    if (in(0, CornerSize, 0, CornerSize)) return 1;
    if (in(w - CornerSize, w, 0, CornerSize)) return 2;
    if (in(0, CornerSize, h - CornerSize, h)) return 3;
    if (in(w - CornerSize, w, h - CornerSize, h)) return 4;
    if (in(0, EdgeSize, 0, h)) return 5;
    if (in(w - EdgeSize, w, 0, h)) return 6;
    if (in(0, w, 0, EdgeSize)) return 7;
    if (in(0, w, h - EdgeSize, h)) return 8;
  }
  return in(0, w, 0, CornerSize) ? 9 : 0;
}

// Three tool buttons are tagged 0 close, 1 maximise and 2 minimise. A button whose flag is missing
// from BorderIcons is hidden, and a hidden button never acts. The form loses its native border,
// and its resizes and title changes reach this bar through the event filter.
TkvForm::TkvForm(QWidget* Form, int BorderIcons) : QWidget(Form), form_(Form) {
  barFont_.setFamilies({QString::fromUtf8("宋体"), "SimSun", "WenQuanYi Zen Hei", "Noto Sans CJK SC"});
  barFont_.setPointSize(11);
  barFont_.setBold(true);
  setMouseTracking(true);
  picture_.OnChange = [this](TGraphic*) { PictureChanged(); };

  static const char* const Hints[3] = {"关闭", "最大化", "最小化"};
  static const char* const Bitmaps[3] = {"dlgClose", "dlgMax", "dlgMin"};
  static const int Icons[3] = {biSystemMenu, biMaximize, biMinimize};
  for (int tag = 0; tag < 3; ++tag) {
    auto* button = new QToolButton(Form);
    button->setProperty("Tag", tag);
    button->setToolTip(QString::fromUtf8(Hints[tag]));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    // This is only a first position; Relayout later packs the visible buttons together.
    button->setGeometry(Form->width() - 22 - 20 * tag, 7, 15, 15);
    button->setIconSize(QSize(11, 11));
    if (BorderIcons & Icons[tag])
      button->setIcon(Glyph(Bitmaps[tag]));
    else
      button->hide();
    connect(button, &QToolButton::clicked, this, [this, button] { SysButtonClick(button); });
    sysButtons_[static_cast<size_t>(tag)] = button;
  }
  dragHandle_.LoadFromBitmap(QImage(":/skin/dlgDragHnd.bmp"));
  dragHandle_.Transparent = true;

  caption_ = Form->windowTitle();
  // A finite maximum width is reduced by the width the native frame added, since that frame is
  // removed on the next line.
  if (Form->maximumWidth() < QWIDGETSIZE_MAX) Form->setMaximumWidth(Form->maximumWidth() - (Form->frameGeometry().width() - Form->width()));
  Form->setWindowFlag(Qt::FramelessWindowHint, true);
  setGeometry(Form->rect());
  lower();  // underneath the form's other controls
  LimitMaxHeight();
  SetMaximizeGlyph(Form->isMaximized());
  Form->installEventFilter(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) { ApplicationActivated(state == Qt::ApplicationActive); });
}

TkvForm::~TkvForm() {
  disconnect(qApp, nullptr, this, nullptr);
  if (form_ != nullptr) form_->removeEventFilter(this);
}

// Must be called once the form is set up: until a picture exists, Render draws nothing. When no
// picture has been assigned, the default frame is loaded here.
void TkvForm::Loaded() {
  if (picture_.Width() == 0) picture_.LoadFromBitmap(QImage(":/skin/BKMESSAGEBOX.bmp"));
  Relayout();
}

void TkvForm::SetCaption(const QString& Value) {
  if (Value == caption_) return;
  caption_ = Value;
  Render();
  update();
}

void TkvForm::SetSizeable(bool Value) {
  if (Value == sizeable_) return;
  sizeable_ = Value;
  Render();
  update();
}

// Caps the maximum height at the screen height less one title-bar height, whether it was unbounded
// or merely larger.
void TkvForm::LimitMaxHeight() {
  const QScreen* screen = form_->screen();
  if (screen == nullptr) return;
  const int limit = screen->geometry().height() - form_->style()->pixelMetric(QStyle::PM_TitleBarHeight);
  if (form_->maximumHeight() >= QWIDGETSIZE_MAX || form_->maximumHeight() > limit) form_->setMaximumHeight(limit);
}

void TkvForm::SetMaximizeGlyph(bool Maximized) {
  QToolButton* button = sysButtons_[1];
  if (button->isHidden()) return;
  button->setIcon(Glyph(Maximized ? "dlgRestore" : "dlgMax"));
  button->setToolTip(QString::fromUtf8(Maximized ? "恢复" : "最大化"));
}

// Black copies shifted one pixel up, down, left and right form the outline, and the white text
// drawn last sits on top.
void TkvForm::DrawOutlinedText(QPainter& Canvas, int X, int Y, const QString& Text) {
  const QFontMetrics metrics(barFont_);
  auto draw = [&](int x, int y) { Canvas.drawText(QRect(x, y, metrics.horizontalAdvance(Text), metrics.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Text); };
  Canvas.setFont(barFont_);
  Canvas.setPen(QColor(0, 0, 0));
  draw(X, Y - 1);
  draw(X, Y + 1);
  draw(X - 1, Y);
  draw(X + 1, Y);
  Canvas.setPen(QColor(255, 255, 255));
  draw(X, Y);
}

// Nine-piece drawing with halves rounded up. With a 60x60 picture, hw = hh = 30: the source's
// middle third (20,20,20,20) is stretched over the interior, the four 30x30 quarters become the
// corners, and 25-pixel strips starting at row or column 30 are repeated along the edges.
void TkvForm::Render() {
  if (picture_.Width() <= 0) return;
  const int pw = picture_.Width(), ph = picture_.Height(), w = width(), h = height();
  const int hw = (pw + 1) / 2, hh = (ph + 1) / 2;
  const QImage& source = picture_.Image();
  backBuffer_.SetSize(w, h);
  QPainter* canvas = backBuffer_.Canvas();
  if (canvas == nullptr) return;
  // Smoothing is off, so stretched pieces keep their hard pixels.
  canvas->setRenderHint(QPainter::SmoothPixmapTransform, false);
  canvas->setBrush(Qt::NoBrush);
  auto copy = [&](int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
    if (sw > 0 && sh > 0 && dw > 0 && dh > 0) canvas->drawImage(QRect(dx, dy, dw, dh), source, QRect(sx, sy, sw, sh));
  };
  copy(pw / 3, ph / 3, pw / 3, ph / 3, hw, hh, w - pw, h - ph);
  copy(0, 0, hw, hh, 0, 0, hw, hh);
  copy(0, hh, hw, hh, 0, h - hh, hw, hh);
  copy(hw, 0, hw, hh, w - hw, 0, hw, hh);
  copy(hw, hh, hw, hh, w - hw, h - hh, hw, hh);
  for (int y = hh; y < h - hh; y += StripStep) {
    copy(0, hh, hw, StripStep, 0, y, hw, StripStep);
    copy(hw, hh, hw, StripStep, w - hw, y, hw, StripStep);
  }
  for (int x = hw; x < w - hw; x += StripStep) {
    copy(hw, 0, StripStep, hh, x, 0, StripStep, hh);
    copy(hw, hh, StripStep, hh, x, h - hh, StripStep, hh);
  }
  const int textWidth = QFontMetrics(barFont_).horizontalAdvance(caption_);
  DrawOutlinedText(*canvas, (w - textWidth) / 2, CaptionTop, caption_);
  if (sizeable_) dragHandle_.Draw(*canvas, QRect(w - 20, h - 18, dragHandle_.Width(), dragHandle_.Height()));
}

// Visible buttons are placed right to left from width - 22, 17 pixels apart, so a hidden button
// leaves no gap. The minimum width only ever grows, to the caption width plus the picture width
// less 25.
void TkvForm::Relayout() {
  int left = width() - 22;
  for (QToolButton* button : sysButtons_) {
    if (button->isHidden()) continue;
    button->move(left, 7);
    left -= 17;
  }
  if (picture_.Height() > 0) {
    const int needed = QFontMetrics(barFont_).horizontalAdvance(caption_) + picture_.Width() - 25;
    if (needed > form_->minimumWidth()) form_->setMinimumWidth(needed);
    Render();
  }
}

// The minimum height grows to the picture's height and is never lowered here.
void TkvForm::PictureChanged() {
  if (picture_.Height() > form_->minimumHeight()) form_->setMinimumHeight(picture_.Height());
  Render();
  update();
}

// Going inactive greys the existing buffer in place, and becoming active renders it again in
// colour. Repeated calls with the same state do nothing.
void TkvForm::ApplicationActivated(bool Active) {
  if (Active == appActive_) return;
  appActive_ = Active;
  if (Active)
    Render();
  else
    backBuffer_.Grayscale();
  update();
}

void TkvForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, backBuffer_.Image());
}

// Tracking happens only when the press could not hand the move or resize to the window system. For
// example, take right 399, minimum width 200 and maximum width 500: left is clamped to -100..200.
// A drag of +150 from left 100 stops at 200, giving width 200.
void TkvForm::mouseMoveEvent(QMouseEvent* event) {
  if (trackedZone_ != 0 && (event->buttons() & Qt::LeftButton)) {
    // Following the mouse ourselves: no window manager took the move or resize.
    const QPoint delta = event->globalPosition().toPoint() - trackStart_;
    QRect g = trackGeometry_;
    const Qt::Edges edges = Zones[trackedZone_].edges;
    if (!edges) g.translate(delta);
    // Qt bounds a form's size by keeping its top-left corner, so a left or top edge stops at the
    // bounds here; otherwise it would push the opposite edge along and move the whole form.
    const QSize least = form_->minimumSize(), most = form_->maximumSize();
    if (edges & Qt::LeftEdge)
      g.setLeft(std::clamp(g.left() + delta.x(), g.right() + 1 - most.width(), g.right() + 1 - least.width()));
    if (edges & Qt::RightEdge) g.setRight(g.right() + delta.x());
    if (edges & Qt::TopEdge)
      g.setTop(std::clamp(g.top() + delta.y(), g.bottom() + 1 - most.height(), g.bottom() + 1 - least.height()));
    if (edges & Qt::BottomEdge) g.setBottom(g.bottom() + delta.y());
    form_->setGeometry(g);
    return;
  }
  // Without tracking, hovering only records the zone and sets its cursor for the next press.
  hitZone_ = HitZoneAt(event->position().toPoint(), size(), sizeable_, form_->isMaximized());
  setCursor(Zones[hitZone_].cursor);
  QWidget::mouseMoveEvent(event);
}

void TkvForm::mousePressEvent(QMouseEvent* event) {
  // The window system is asked to move or resize first; the geometry is recorded for
  // mouseMoveEvent only if it declines.
  if (hitZone_ != 0 && event->button() == Qt::LeftButton && !form_->isMaximized()) {
    QWindow* window = form_->windowHandle();
    const Qt::Edges edges = Zones[hitZone_].edges;
    const bool handled = window != nullptr && (edges ? window->startSystemResize(edges) : window->startSystemMove());
    if (!handled) {
      trackedZone_ = hitZone_;
      trackStart_ = event->globalPosition().toPoint();
      trackGeometry_ = form_->geometry();
    }
  }
  QWidget::mousePressEvent(event);
}

void TkvForm::mouseReleaseEvent(QMouseEvent* event) {
  trackedZone_ = 0;
  QWidget::mouseReleaseEvent(event);
}

// A double-click in the caption strip acts like the maximise button and so does nothing when that
// button is hidden. The zone is cleared so the double-click starts no move.
void TkvForm::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint p = mapTo(form_, event->position().toPoint());
  if (sizeable_ && p.x() >= 0 && p.x() <= width() && p.y() >= 0 && p.y() <= CornerSize) {
    hitZone_ = 0;
    SysButtonClick(sysButtons_[1]);
  }
  QWidget::mouseDoubleClickEvent(event);
}

// A set OnClickSysBtn replaces all three default actions. Close is queued so the form closes after
// the click handler has returned.
void TkvForm::SysButtonClick(QToolButton* Sender) {
  if (Sender == nullptr || Sender->isHidden()) return;
  if (OnClickSysBtn) {
    OnClickSysBtn(Sender);
    return;
  }
  switch (Sender->property("Tag").toInt()) {
    case 0: QMetaObject::invokeMethod(form_, "close", Qt::QueuedConnection); break;
    case 1: ToggleMaximize(); break;
    case 2:
      // The whole application goes down to the task bar.
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible()) top->showMinimized();
      break;
  }
}

// Maximised, minimised and full-screen all count as enlarged and go back to normal. The height
// limit and glyph are set before maximising.
void TkvForm::ToggleMaximize() {
  if (form_->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) {
    form_->showNormal();
    SetMaximizeGlyph(false);
  } else {
    LimitMaxHeight();
    SetMaximizeGlyph(true);
    form_->showMaximized();
  }
}

// Only resizes and title changes of the form are followed. The base call's result is returned, so
// the form still receives each event.
bool TkvForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == form_) {
    if (event->type() == QEvent::Resize) {
      setGeometry(form_->rect());
      Relayout();
      update();
    } else if (event->type() == QEvent::WindowTitleChange) {
      SetCaption(form_->windowTitle());
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace dravik
