// The file behind a loop device: writing such a device writes that file, so a command that must not
// write over a file compares it with what a device stands on too.
#pragma once

#include <string>

#include "platform/SameFile.h"

namespace dravik {

// The device and inode of the file a loop device at path is backed by; unknown for any other path
// (and on systems without loop devices).
TFileId LoopBackingFile(const std::string& path);

}  // namespace dravik
