// Copying a whole image file to a new name without ever emptying or changing the source, even
// when the new name reaches it under another path form, a symbolic link or a hard link.
#pragma once

#include <string>
#include <vector>

#include "platform/FileHandle.h"
#include "platform/SameFile.h"

namespace dravik {

// Copies source over dest (replacing dest's contents). Returns an empty text on success, else
// one line that names the file and the reason.
std::string CopyImageFile(const std::string& Source, const std::string& Dest);

// Copies the whole file that source has open (sourceName in reports) over dest, which must be
// neither that file nor any file of keep; the same results as CopyImageFile.
std::string CopyOpenFile(THandle source, const std::string& sourceName, const std::string& Dest,
                         const std::vector<TFileId>& keep = {});

}  // namespace dravik
