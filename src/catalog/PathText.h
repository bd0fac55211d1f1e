// A path of the file system as text for the catalogue: Linux paths are bytes, which SQL tools show
// as text only when they are UTF-8, so the bytes that are not become visible escapes.
#pragma once

#include <string>
#include <string_view>

namespace dravik {

// The path itself when it is valid UTF-8; else each byte outside a valid UTF-8 sequence as
// "\xHH" (upper-case hex), the rest as it is. The exact bytes are kept beside it.
std::string PathText(std::string_view path);

}  // namespace dravik
