// Whether two names reach the same file, judged by device and inode as the kernel sees them (on
// Windows volume serial and file index), so that another spelling or a hard link is recognised.
#pragma once

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdint>
#include <string>

#include "platform/FileHandle.h"

namespace dravik {

// The device and inode (volume serial and file index) of a file; unknown when the file was not open or did not exist.
struct TFileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool known = false;
  uint64_t size = 0;      // the file's length and last write when it was asked, so that a file
  int64_t modified = 0;   // rewritten in place since is known from the one that was read
  // Two identities match only when both are known.
  bool Matches(const TFileId& other) const {
    return known && other.known && device == other.device && inode == other.inode;
  }
  // The same file, and no write to it seen in between.
  bool SameVersion(const TFileId& other) const {
    return Matches(other) && size == other.size && modified == other.modified;
  }
};

#ifndef _WIN32
TFileId FileIdOf(const struct stat& st);
#endif
// The file behind an open handle.
TFileId FileIdOf(THandle handle);
// The file a path reaches (through symbolic links).
TFileId FileIdOf(const std::string& path);

// True when path exists and is the file that handle has open.
bool IsSameFile(THandle handle, const std::string& path);

// True when both paths exist and name the same file.
bool IsSameFile(const std::string& first, const std::string& second);

}  // namespace dravik
