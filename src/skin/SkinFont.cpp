// The font the skinned controls ask for: "宋体" (then "MS Sans Serif") at the classic 9-point
// size, falling back to an installed CJK font so that Chinese captions never draw as boxes.
#include "skin/SkinFont.h"

#include <QStringList>

namespace dravik {

QFont SkinFont() {
  QFont font;
  font.setFamilies(QStringList{QString::fromUtf8("宋体"), "SimSun", "MS Sans Serif", "WenQuanYi Zen Hei",
                               "Noto Sans CJK SC"});
  font.setPixelSize(12);
  font.setStyleStrategy(QFont::NoAntialias);  // the crisp look of the original platform
  return font;
}

}  // namespace dravik
