// UTF-8 text read one code point at a time, and as the UTF-16 units that FAT long names and the
// Windows calls hold, and back. The same on every system: no converter of the system is needed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dravik {

// The code point that starts at utf8[at] and its length in bytes; false where the bytes there are
// not well-formed UTF-8 (a stray continuation byte, an overlong form, a surrogate, a value beyond
// U+10FFFF, a sequence cut short).
bool DecodeUtf8(std::string_view utf8, size_t at, char32_t& codePoint, size_t& length);

// The whole text as UTF-16 units (a code point beyond U+FFFF as a surrogate pair); false when it
// is not well-formed UTF-8.
bool Utf8ToUtf16(std::string_view utf8, std::u16string& units);

// UTF-16 units as UTF-8 text; a unit of a surrogate pair that stands alone gives U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);

}  // namespace dravik
