// Where the program's second windows (the sector map, the file browser) open: beside the main
// window on its screen, on the side with room.
#pragma once

#include <QWidget>

namespace dravik {

// Moves window beside owner: right of it where it fits, else left of it; on a screen too small
// for either, on the side with more room, pushed in from the screen's edge over a part of owner.
void PlaceBeside(QWidget& window, const QWidget* owner);

}  // namespace dravik
