// The working folder's read lock on POSIX: flock on a lock file in the (private) working folder,
// which the kernel lets go of when the process ends, however it ends.
#include "platform/WorkFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace dravik {

THandle LockWorkFolder(const std::string& Folder, bool Wait, int* error) {
  const std::string path = Folder + "/read.lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd >= 0) fd = KeepAwayFromStandardStreams(fd);
  // A lock file planted while the folder was open to others could be held by them for ever: one
  // not ours alone is replaced with a new one.
  if (fd >= 0 && !IsSoleOwnFile(fd)) {
    close(fd);
    fd = unlink(path.c_str()) == 0
             ? open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600)
             : -1;
    if (fd >= 0) fd = KeepAwayFromStandardStreams(fd);
  }
  if (fd < 0) {
    *error = errno;
    return FailedHandle;
  }
  int result;
  do {
    result = flock(fd, LOCK_EX | (Wait ? 0 : LOCK_NB));
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    *error = errno;
    close(fd);
    return FailedHandle;
  }
  *error = 0;
  return fd;
}

}  // namespace dravik
