// TkvLabel: a text label that tells when the pointer enters or leaves it, and when it is clicked.
#pragma once

#include <QLabel>
#include <QMouseEvent>

#include "skin/KvButton.h"

namespace dravik {

class TkvLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TkvLabel(QWidget* Owner = nullptr) : QLabel(Owner) {}

  TNotifyEvent OnMouseLeave;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) OnClick(this);
  }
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
