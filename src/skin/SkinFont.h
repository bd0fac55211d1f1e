// The font the skinned controls ask for: "宋体" (then "MS Sans Serif") at the classic 9-point
// size, falling back to an installed CJK font so that Chinese captions never draw as boxes.
#pragma once

#include <QFont>

namespace dravik {

QFont SkinFont();

}  // namespace dravik
