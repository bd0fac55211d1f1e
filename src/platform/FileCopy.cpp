// Copying a whole image file to a new name without ever emptying or changing the source, even
// when the new name reaches it under another path form, a symbolic link or a hard link.
#include "platform/FileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/FileHandle.h"

namespace dravik {

namespace {
std::string Failure(const std::string& path, const std::string& reason) { return path + ": " + reason; }
std::string Failure(const std::string& path, int error) { return Failure(path, std::strerror(error)); }

class TDescriptor {
 public:
  explicit TDescriptor(int fd) : fd_(fd) {}
  ~TDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int Get() const { return fd_; }
  // Closes now, so that a failure to write back is seen; returns the errno of that, or 0.
  int Close() {
    int rc = close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};
}  // namespace

std::string CopyImageFile(const std::string& Source, const std::string& Dest) {
  int error = 0;
  TDescriptor source(OpenForReading(Source, &error));
  if (source.Get() < 0) return Failure(Source, error);
  return CopyOpenFile(source.Get(), Source, Dest);
}

std::string CopyOpenFile(THandle source, const std::string& sourceName, const std::string& Dest,
                         const std::vector<TFileId>& keep) {
  // Opened without O_TRUNC: the target is emptied only once it is known not to be the source.
  // O_NONBLOCK: a FIFO without a reader must fail, not hang.
  TDescriptor dest(KeepAwayFromStandardStreams(open(Dest.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666)));
  if (dest.Get() < 0) return Failure(Dest, errno);
  struct stat from {}, to {};
  if (fstat(source, &from) != 0 || fstat(dest.Get(), &to) != 0) return Failure(Dest, errno);
  if (FileIdOf(from).Matches(FileIdOf(to))) return Failure(Dest, "is the image being copied");
  for (const TFileId& kept : keep)
    if (kept.Matches(FileIdOf(to))) return Failure(Dest, "is the image being copied");
  if (!S_ISREG(to.st_mode)) return Failure(Dest, "not a regular file");
  if (ftruncate(dest.Get(), 0) != 0) return Failure(Dest, errno);

  // A copy that cannot be made whole (a full disk, a file-size limit) is removed rather than left to
  // be taken for the image; by name only while the name still reaches the file that was written.
  auto discard = [&](std::string failure) {
    struct stat now {};
    if (lstat(Dest.c_str(), &now) == 0 && FileIdOf(now).Matches(FileIdOf(to))) unlink(Dest.c_str());
    return failure;
  };
  std::vector<uint8_t> buffer(1 << 16);
  for (uint64_t offset = 0;;) {
    ssize_t got = pread(source, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return discard(Failure(sourceName, errno));
    if (got == 0) break;
    if (WriteAt(dest.Get(), offset, buffer.data(), static_cast<size_t>(got)) < static_cast<size_t>(got))
      return discard(Failure(Dest, errno != 0 ? errno : EIO));
    offset += static_cast<uint64_t>(got);
  }
  // The copy may be the only sound one of an old disk: it is on the medium before success is told.
  if (fsync(dest.Get()) != 0) return discard(Failure(Dest, errno));
  if (int closeError = dest.Close(); closeError != 0) return discard(Failure(Dest, closeError));
  return {};
}

}  // namespace dravik
