// Names of entries as a volume compares them: UTF-16 long names and GBK short names, each folded to
// upper case the way Windows ignores case, so that a path part finds its entry and a new name its clash.
#pragma once

#include <string>
#include <string_view>

namespace dravik {

// The UTF-16 units of UTF-8 text; text that is not UTF-8 gives U+FFFF, which no name holds.
std::u16string Utf16Of(std::string_view utf8);

// A UTF-16 unit in upper case as Windows compares names and makes short names: ASCII, Latin-1,
// Latin Extended-A, Greek, Cyrillic and the full-width Latin letters.
char16_t FoldNameUnit(char16_t unit);

// A long name in upper case, unit by unit as FoldNameUnit.
std::u16string FoldLongName(std::u16string_view name);

// A GBK short name with its single-byte ASCII letters in upper case; the second byte of a
// double-byte character is left as it is, even where it is a letter.
std::string FoldShortName(std::string_view gbk);

}  // namespace dravik
