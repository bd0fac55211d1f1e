// Names of entries as a volume compares them: UTF-16 long names and GBK short names, each folded to
// upper case the way Windows ignores case, so that a path part finds its entry and a new name its clash.
#include "author/NameMatch.h"

#include "platform/GbkText.h"
#include "platform/Utf16Text.h"

namespace dravik {

char16_t FoldNameUnit(char16_t u) {
  if (u >= u'a' && u <= u'z') return static_cast<char16_t>(u - 0x20);
  if (u < 0xE0) return u;
  if (u <= 0xFE) return u == 0xF7 ? u : static_cast<char16_t>(u - 0x20);  // Latin-1, not the division sign
  if (u == 0xFF) return 0x178;
  // Latin Extended-A: capital and small letters in pairs, the capital on the even code (odd from
  // U+0139 to U+0148 and from U+0179 to U+017E); U+0131 and U+0138 have no pair.
  if (u >= 0x100 && u <= 0x17F) {
    const bool oddCapitals = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
    if (u == 0x131 || u == 0x138 || u == 0x149 || u == 0x17F) return u;
    const bool small = oddCapitals ? (u % 2 == 0) : (u % 2 == 1);
    return small ? static_cast<char16_t>(u - 1) : u;
  }
  if (u >= 0x3B1 && u <= 0x3CB && u != 0x3C2) return static_cast<char16_t>(u - 0x20);  // Greek
  if (u >= 0x430 && u <= 0x44F) return static_cast<char16_t>(u - 0x20);                // Cyrillic
  if (u >= 0x450 && u <= 0x45F) return static_cast<char16_t>(u - 0x50);
  if (u >= 0xFF41 && u <= 0xFF5A) return static_cast<char16_t>(u - 0x20);  // full-width Latin
  return u;
}

std::u16string Utf16Of(std::string_view utf8) {
  std::u16string units;
  // Names given to look up that are not UTF-8 match nothing rather than something by accident.
  if (!Utf8ToUtf16(utf8, units)) units.assign(1, 0xFFFF);
  return units;
}

std::u16string FoldLongName(std::u16string_view name) {
  std::u16string out(name);
  for (char16_t& u : out) u = FoldNameUnit(u);
  return out;
}

std::string FoldShortName(std::string_view gbk) {
  std::string out(gbk);
  for (size_t i = 0; i < out.size();) {
    const size_t length = GbkCharLength(out, i);
    if (length == 1 && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
    i += length;
  }
  return out;
}

}  // namespace dravik
