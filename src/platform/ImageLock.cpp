// The lock that a change of an image holds from reading it to putting the new file in its place:
// an flock on the image file, taken again when the name meanwhile got a new file from another change.
#include "platform/ImageLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileHandle.h"
#include "platform/SameFile.h"

namespace dravik {

namespace {
// Each retry means another change was committed meanwhile; so many in a row is a name that keeps
// changing, which the change's own reading then meets.
constexpr int Attempts = 1000;
}  // namespace

TImageLock::TImageLock(const std::string& path) {
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    const int fd = KeepAwayFromStandardStreams(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd < 0) return;
    int locked;
    while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat st {};
    // The lock holds only while the name still reaches the locked file: a change that was
    // committed meanwhile put a new file there, which is the one to lock.
    if (locked == 0 && fstat(fd, &st) == 0 && FileIdOf(st).Matches(FileIdOf(path))) {
      held_ = fd;
      return;
    }
    close(fd);
    if (locked != 0) return;
  }
}

TImageLock::~TImageLock() {
  if (held_ >= 0) close(static_cast<int>(held_));
}

}  // namespace dravik
