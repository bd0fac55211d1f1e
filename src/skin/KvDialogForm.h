// TkvDialogForm: the form under the skin's dialogs - frameless, on top, the skin's face colour and
// font, with a hook for laying out its controls when it is resized - and centring on the screen.
#pragma once

#include <QDialog>
#include <functional>

namespace dravik {

class TkvDialogForm : public QDialog {
 public:
  explicit TkvDialogForm(const QString& Caption);
  std::function<void()> OnResize;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

void CentreOnScreen(QWidget* Form);

}  // namespace dravik
