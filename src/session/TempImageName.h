// The file name that a converted image gets in the working folder: the file-name part of the
// upper-cased path with its extension replaced by ".Im~".
#pragma once

#include <string>

namespace dravik {

// The file-name part follows the last "/", "\" or ":"; a "\" that is the trail byte of a GBK
// character is part of that character, not a separator.
std::string TempImageName(const std::string& upperPath);

}  // namespace dravik
