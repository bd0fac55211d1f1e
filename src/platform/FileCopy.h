// Copying a whole image file to a new name without ever emptying or changing the source, even
// when the new name reaches it under another path form, a symbolic link or a hard link.
#pragma once

#include <string>

namespace dravik {

// Copies source over dest (replacing dest's contents). Returns an empty text on success, else
// one line that names the file and the reason.
std::string CopyImageFile(const std::string& Source, const std::string& Dest);

}  // namespace dravik
