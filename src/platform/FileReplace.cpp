// A file replaced whole: a new file created beside it under a name nobody else uses, then put in
// its place in one step, so that a reader finds the old version or the new one, never half of one.
#include "platform/FileReplace.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace dravik {

THandle CreateBeside(const std::string& path, std::string& tempPath, int& error, TNewFileAccess access) {
  const mode_t mode = access == TNewFileAccess::OwnerOnly ? 0600 : 0666;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    tempPath = path + ".new" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0) {
      fd = KeepAwayFromStandardStreams(fd);
      if (fd >= 0) return fd;
      error = errno;
      unlink(tempPath.c_str());
      return FailedHandle;
    }
    if (errno != EEXIST) break;
  }
  error = errno;
  return FailedHandle;
}

namespace {
// Puts the new file in the old one's place in one step. Over an existing plain file the two names
// are exchanged and the old file, now under the new file's name, removed: ext4 (auto_da_alloc)
// starts writing out a file renamed over another before the rename, which costs most of a
// millisecond on a busy disk, and a rescue replaces its map after every sector it recovers.
// Either way a reader finds the old file or the new one, whole; anything but a plain file is left
// to rename, which refuses to replace a folder.
bool SwapIn(const std::string& tempPath, const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      renameat2(AT_FDCWD, tempPath.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
    unlink(tempPath.c_str());
    return true;
  }
  return rename(tempPath.c_str(), path.c_str()) == 0;
}
}  // namespace

bool ReplaceWithNew(THandle handle, const std::string& tempPath, const std::string& path, int& error) {
  if (close(handle) == 0 && SwapIn(tempPath, path)) return true;
  error = errno;
  unlink(tempPath.c_str());
  return false;
}

void DiscardNew(THandle handle, const std::string& tempPath) {
  close(handle);
  unlink(tempPath.c_str());
}

}  // namespace dravik
