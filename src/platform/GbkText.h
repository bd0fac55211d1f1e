// GBK <-> UTF-8 at the edges of the program: names and texts inside are GBK byte strings;
// the terminal, JSON and Linux file names want UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace dravik {

// Bytes that do not decode as GBK come out as "%XX" each, so the result is always valid UTF-8.
std::string GbkToUtf8(std::string_view gbk);

// Characters that GBK cannot hold come out as "?".
std::string Utf8ToGbk(std::string_view utf8);

}  // namespace dravik
