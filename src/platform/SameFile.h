// Whether two names reach the same file, judged by device and inode as the kernel sees them,
// so that another spelling of a path or a hard link is recognised as the same file.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/FileHandle.h"

namespace dravik {

// The device and inode of a file; unknown when the file was not open or did not exist.
struct TFileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool known = false;
  // Two identities match only when both are known.
  bool Matches(const TFileId& other) const {
    return known && other.known && device == other.device && inode == other.inode;
  }
};

TFileId FileIdOf(const struct stat& st);
// The file behind an open handle.
TFileId FileIdOf(THandle handle);
// The file a path reaches (through symbolic links).
TFileId FileIdOf(const std::string& path);

// True when path exists and is the file that handle has open.
bool IsSameFile(THandle handle, const std::string& path);

// True when both paths exist and name the same file.
bool IsSameFile(const std::string& first, const std::string& second);

}  // namespace dravik
