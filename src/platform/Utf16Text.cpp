// UTF-8 text read one code point at a time, and as the UTF-16 units that FAT long names and the
// Windows calls hold, and back. The same on every system: no converter of the system is needed.
#include "platform/Utf16Text.h"

#include <cstdint>

namespace dravik {

// Rejects lead bytes 0x80–0xC1 (continuation bytes, and C0/C1, which could only start overlong
// two-byte forms) and 0xF5 and above. Example: C3 A9 gives (0x03 << 6) | 0x29 = U+00E9 with length
// 2.
bool DecodeUtf8(std::string_view utf8, size_t at, char32_t& codePoint, size_t& length) {
  if (at >= utf8.size()) return false;
  const auto lead = static_cast<uint8_t>(utf8[at]);
  char32_t least;  // the smallest value of the form: below it the form is overlong
  if (lead < 0x80) {
    codePoint = lead;
    length = 1;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    codePoint = lead & 0x1F;
    length = 2;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    codePoint = lead & 0x0F;
    length = 3;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    codePoint = lead & 0x07;
    length = 4;
    least = 0x10000;
  } else {
    return false;
  }
  // Checked before any continuation byte is read; at < size here, so the subtraction cannot wrap.
  if (utf8.size() - at < length) return false;
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<uint8_t>(utf8[at + k]);
    if ((next & 0xC0) != 0x80) return false;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  // E0 80 80 decodes to 0, below 0x800, so it is refused as overlong; ED A0 80 gives the surrogate
  // 0xD800 and F4 90 80 80 gives 0x110000, both refused.
  return codePoint >= least && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

// Each byte yields at most one unit (four bytes give two), so the reserve is enough; on failure,
// units keeps what was converted before the bad byte.
bool Utf8ToUtf16(std::string_view utf8, std::u16string& units) {
  units.clear();
  units.reserve(utf8.size());
  for (size_t at = 0, length = 0; at < utf8.size(); at += length) {
    char32_t c;
    if (!DecodeUtf8(utf8, at, c, length)) return false;
    if (c < 0x10000) {
      units += static_cast<char16_t>(c);
    } else {
      // For U+1F600, 0x1F600 - 0x10000 = 0xF600: its top ten bits 0x3D give 0xD83D and its low ten
      // bits 0x200 give 0xDE00.
      units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return true;
}

std::string Utf16ToUtf8(std::u16string_view units) {
  std::string utf8;
  utf8.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    // A high unit followed by a low one is joined and both are consumed: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = U+1F600.
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    else if (c >= 0xD800 && c <= 0xDFFF)
      c = 0xFFFD;
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (c >> 18));
      utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

}  // namespace dravik
