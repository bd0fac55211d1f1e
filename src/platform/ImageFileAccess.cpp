// The image file of a change as the system sees it: what a path names without following a link,
// and a new file given the old one's permissions and put on the medium before it takes a name.
#include "platform/ImageFileAccess.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace dravik {

TPathKind PathKindOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? TPathKind::Missing : TPathKind::Unknown;
  if (S_ISLNK(st.st_mode)) return TPathKind::SymbolicLink;
  if (S_ISDIR(st.st_mode)) return TPathKind::Folder;
  return S_ISREG(st.st_mode) ? TPathKind::RegularFile : TPathKind::Other;
}

bool IsWriteProtected(THandle file) {
  struct stat st {};
  return fstat(file, &st) == 0 && (st.st_mode & 0222) == 0;
}

bool KeepModeAndFlush(THandle original, THandle fresh, int& error) {
  struct stat st {};
  if (fstat(original, &st) != 0 || fchmod(fresh, st.st_mode & 07777) != 0) {
    error = errno;
    return false;
  }
  return FlushToMedium(fresh, error);
}

bool FlushToMedium(THandle fresh, int& error) {
  if (fsync(fresh) == 0) return true;
  error = errno;
  return false;
}

bool PlaceNew(THandle handle, const std::string& tempPath, const std::string& path, int& error) {
  bool placed = close(handle) == 0;
  if (placed && renameat2(AT_FDCWD, tempPath.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
    // A file system without the flag: a second name made for the file fails as well when the name is taken.
    placed = (errno == EINVAL || errno == ENOSYS) && link(tempPath.c_str(), path.c_str()) == 0;
    if (placed) unlink(tempPath.c_str());
  }
  if (placed) return true;
  error = errno;
  unlink(tempPath.c_str());
  return false;
}

}  // namespace dravik
