// Where the program's second windows (the sector map, the file browser) open: beside the main
// window on its screen, on the side with room.
#include "app/WindowPlacement.h"

#include <QScreen>
#include <algorithm>

namespace dravik {

namespace {
constexpr int OwnerGap = 8;  // between the owner window and the one placed beside it
}  // namespace

void PlaceBeside(QWidget& window, const QWidget* owner) {
  if (owner == nullptr) return;
  const QRect beside = owner->frameGeometry();
  const QScreen* screen = owner->screen();
  const QRect room = screen != nullptr ? screen->availableGeometry() : QRect();
  const QSize size = window.frameGeometry().size();
  const int right = beside.right() + 1 + OwnerGap;
  const int left = beside.left() - OwnerGap - size.width();
  QPoint at(right, beside.top());
  if (room.isValid()) {
    const bool rightFits = right + size.width() <= room.right() + 1;
    const bool leftFits = left >= room.left();
    if (!rightFits && (leftFits || beside.left() - room.left() > room.right() - beside.right())) at.setX(left);
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())));
    at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
  }
  window.move(at);
}

}  // namespace dravik
