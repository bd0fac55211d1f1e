// Whether two names reach the same file, judged by device and inode as the kernel sees them,
// so that another spelling of a path or a hard link is recognised as the same file.
#pragma once

#include <string>

#include "platform/FileHandle.h"

namespace dravik {

// True when path exists and is the file that handle has open.
bool IsSameFile(THandle handle, const std::string& path);

// True when both paths exist and name the same file.
bool IsSameFile(const std::string& first, const std::string& second);

}  // namespace dravik
