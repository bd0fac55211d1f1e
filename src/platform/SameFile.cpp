// Whether two names reach the same file, judged by device and inode as the kernel sees them,
// so that another spelling of a path or a hard link is recognised as the same file.
#include "platform/SameFile.h"

#include <sys/stat.h>

namespace dravik {

namespace {
bool SameIdentity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
}  // namespace

bool IsSameFile(THandle handle, const std::string& path) {
  struct stat open {}, named {};
  if (handle <= 0 || fstat(handle, &open) != 0 || stat(path.c_str(), &named) != 0) return false;
  return SameIdentity(open, named);
}

bool IsSameFile(const std::string& first, const std::string& second) {
  struct stat a {}, b {};
  if (stat(first.c_str(), &a) != 0 || stat(second.c_str(), &b) != 0) return false;
  return SameIdentity(a, b);
}

}  // namespace dravik
