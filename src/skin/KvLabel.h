// TkvLabel: a text label that tells when the pointer enters or leaves it.
#pragma once

#include <QLabel>

#include "skin/KvButton.h"

namespace dravik {

class TkvLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TkvLabel(QWidget* Owner = nullptr) : QLabel(Owner) {}

  TNotifyEvent OnMouseLeave;
  TNotifyEvent OnMouseEnter;

 protected:
  void enterEvent(QEnterEvent* event) override {
    QLabel::enterEvent(event);
    if (OnMouseEnter) OnMouseEnter(this);
  }
  void leaveEvent(QEvent* event) override {
    QLabel::leaveEvent(event);
    if (OnMouseLeave) OnMouseLeave(this);
  }
};

}  // namespace dravik
