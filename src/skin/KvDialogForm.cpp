// TkvDialogForm: the form under the skin's dialogs - frameless, on top, the skin's face colour and
// font, with a hook for laying out its controls when it is resized - and centring on the screen.
#include "skin/KvDialogForm.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>

#include "skin/SkinFont.h"

namespace dravik {

TkvDialogForm::TkvDialogForm(const QString& Caption) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setWindowTitle(Caption);
  setFont(SkinFont());
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(223, 223, 223));
  setPalette(p);
  setAutoFillBackground(true);
}

void TkvDialogForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (OnResize) OnResize();
}

void CentreOnScreen(QWidget* Form) {
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    Form->move(screen->geometry().center() - QPoint(Form->width() / 2, Form->height() / 2));
}

}  // namespace dravik
