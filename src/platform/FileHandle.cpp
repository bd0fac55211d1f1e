// File handles of the session: POSIX descriptors opened close-on-exec and never 0, 1 or 2,
// with positioned reads and writes that carry on over short transfers and interrupted calls.
#include "platform/FileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace dravik {

int KeepAwayFromStandardStreams(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int saved = errno;
  close(fd);
  errno = saved;
  return moved;
}

THandle OpenForReading(const std::string& path, int* error) {
  // O_NONBLOCK keeps a FIFO from waiting for a writer; it is cleared again once the type is known.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *error = errno;
    return FailedHandle;
  }
  fd = KeepAwayFromStandardStreams(fd);
  if (fd < 0) {
    *error = errno;
    return FailedHandle;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    *error = errno;
    close(fd);
    return FailedHandle;
  }
  if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
    *error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    return FailedHandle;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  *error = 0;
  return fd;
}

THandle CreateFresh(const std::string& path, int* error) {
  // An older file goes first and the new one must not exist yet: a file planted under the name,
  // or a link to somewhere else, is never opened and written into.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    *error = errno;
    return FailedHandle;
  }
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd >= 0) fd = KeepAwayFromStandardStreams(fd);
  *error = fd < 0 ? errno : 0;
  return fd < 0 ? FailedHandle : fd;
}

bool IsSoleOwnFile(THandle handle) {
  struct stat st {};
  return handle > 0 && fstat(handle, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1;
}

THandle OpenForUpdate(const std::string& path, int* error) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) fd = KeepAwayFromStandardStreams(fd);
  if (fd < 0) {
    *error = errno;
    return FailedHandle;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    return FailedHandle;
  }
  *error = 0;
  return fd;
}

THandle OpenOwnForUpdate(const std::string& path, int* error) {
  // The link is not followed: opening it fails with ELOOP, and what it points to stays untouched.
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd >= 0) fd = KeepAwayFromStandardStreams(fd);
  if (fd < 0) {
    *error = errno;
    return FailedHandle;
  }
  if (!IsSoleOwnFile(fd)) {
    struct stat st {};
    *error = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? EISDIR : EPERM;
    close(fd);
    return FailedHandle;
  }
  *error = 0;
  return fd;
}

bool GrowTo(THandle handle, uint64_t size) {
  if (static_cast<uint64_t>(HandleSize(handle)) >= size) return true;
  return ftruncate(handle, static_cast<off_t>(size)) == 0;
}

void CloseHandle(THandle& handle) {
  if (handle > 0) {
    close(handle);
    handle = NoHandle;
  }
}

int64_t HandleSize(THandle handle) {
  if (handle <= 0) return -1;
  off_t end = lseek(handle, 0, SEEK_END);
  return end < 0 ? -1 : static_cast<int64_t>(end);
}

bool SetPosition(THandle handle, uint64_t offset) {
  if (handle <= 0 || offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
  return lseek(handle, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

size_t ReadAt(THandle handle, uint64_t offset, void* buffer, size_t length) {
  if (handle <= 0 || offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < length) {
    ssize_t got = pread(handle, out + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

size_t WriteAt(THandle handle, uint64_t offset, const void* buffer, size_t length) {
  if (handle <= 0 || offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return 0;
  const auto* in = static_cast<const unsigned char*>(buffer);
  size_t done = 0;
  while (done < length) {
    ssize_t put = pwrite(handle, in + done, length - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  return done;
}

}  // namespace dravik
