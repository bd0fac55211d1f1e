// GBK <-> UTF-8 at the edges of the program: names and texts inside are GBK byte strings;
// the terminal, JSON and Linux file names want UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dravik {

// 2 when text[i] and text[i + 1] form one GBK double-byte character, else 1. Used where a byte
// such as "\" (0x5C), which can be the second byte of a character, must not be taken alone. The
// same rule on every system, whatever converter it uses for the characters themselves; inline,
// as it is asked once for every byte of every name.
inline size_t GbkCharLength(std::string_view text, size_t i) {
  if (i + 1 >= text.size()) return 1;
  const auto lead = static_cast<unsigned char>(text[i]);
  const auto trail = static_cast<unsigned char>(text[i + 1]);
  const bool pair = lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
  return pair ? 2 : 1;
}

// Bytes that do not decode as GBK come out as "%XX" each, so the result is always valid UTF-8.
std::string GbkToUtf8(std::string_view gbk);
// The same, added to the end of out (a caller that converts line after line keeps one buffer).
void AppendUtf8OfGbk(std::string& out, std::string_view gbk);

// Characters that GBK cannot hold come out as "?".
std::string Utf8ToGbk(std::string_view utf8);

}  // namespace dravik
