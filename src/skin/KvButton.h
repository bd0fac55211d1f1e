// TkvButton: a push button that paints itself - a flat face inside the raised 3-D frame, an
// outline on the button Enter would press, a centred caption that does not move when pressed, an
// embossed caption when disabled, a dotted focus rectangle - and tells when the pointer enters or
// leaves it.
#pragma once

#include <QPushButton>
#include <functional>

#include "skin/Colors.h"

namespace dravik {

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TTestType = std::function<void(QObject* Sender, const QString& Txt)>;

class TkvButton : public QPushButton {
  Q_OBJECT

 public:
  explicit TkvButton(QWidget* Owner = nullptr);
  ~TkvButton() override;

  TColor Color() const { return color_; }
  void SetColor(TColor Value);
  bool IsActive() const { return isActive_; }
  // The button became, or stopped being, the one Enter would press.
  void SetButtonStyle(bool ADefault);

  TTestType showTestInfo;  // kept for the host; the button never raises it
  TNotifyEvent OnMouseLeave;
  TNotifyEvent OnMouseEnter;

  static constexpr TColor DefaultFaceColor = 0xDFDFDF;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void FollowActiveButton();

  TColor color_ = DefaultFaceColor;
  bool isActive_ = false;
};

}  // namespace dravik
