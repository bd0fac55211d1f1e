// Long names read from their run of directory entries: the UTF-16 units of one entry, and the
// name in GBK as the tree keeps it.
#include "fat/LongName.h"

#include "fat/DirEntry.h"
#include "platform/GbkText.h"
#include "platform/Utf16Text.h"
#include "session/FloppyImg.h"

namespace dravik {

void AppendLongNameUnits(std::u16string& units, const uint8_t* entry) {
  for (uint8_t at : LongNameUnitOffsets) {
    const uint16_t unit = LoadLe16(entry + at);
    if (unit == 0 || unit == 0xFFFF) continue;
    units += static_cast<char16_t>(unit);
  }
}

std::string LongNameGbk(const TFloppyImg& image, std::u16string_view units) {
  bool plain = true;  // ASCII and CJK ideographs only: the table alone converts them
  for (const char16_t unit : units) plain = plain && (unit < 0x80 || !image.UnicodeToGbk(unit).empty());
  std::string name;
  if (plain) {
    name.reserve(units.size() * 2);
    for (const char16_t unit : units)
      name += unit < 0x80 ? std::string(1, static_cast<char>(unit)) : image.UnicodeToGbk(unit);
    return name;
  }
  // "?" is what the converter gives for a character GBK lacks, and no long name holds one.
  if (units.find(u'?') != std::u16string_view::npos) return name;
  name = Utf8ToGbk(Utf16ToUtf8(units));
  if (name.find('?') != std::string::npos) name.clear();
  return name;
}

}  // namespace dravik
