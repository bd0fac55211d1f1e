// A file replaced whole: a new file created beside it under a name nobody else uses, then put in
// its place in one step, so that a reader finds the old version or the new one, never half of one.
#include "platform/FileReplace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace dravik {

THandle CreateBeside(const std::string& path, std::string& tempPath, int& error) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    tempPath = path + ".new" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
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

bool ReplaceWithNew(THandle handle, const std::string& tempPath, const std::string& path, int& error) {
  if (close(handle) == 0 && rename(tempPath.c_str(), path.c_str()) == 0) return true;
  error = errno;
  unlink(tempPath.c_str());
  return false;
}

void DiscardNew(THandle handle, const std::string& tempPath) {
  close(handle);
  unlink(tempPath.c_str());
}

}  // namespace dravik
