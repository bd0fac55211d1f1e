// Whether two names reach the same file, judged by device and inode as the kernel sees them,
// so that another spelling of a path or a hard link is recognised as the same file.
#include "platform/SameFile.h"

namespace dravik {

TFileId FileIdOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), true, static_cast<uint64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

TFileId FileIdOf(THandle handle) {
  struct stat st {};
  if (handle <= 0 || fstat(handle, &st) != 0) return {};
  return FileIdOf(st);
}

TFileId FileIdOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return FileIdOf(st);
}

bool IsSameFile(THandle handle, const std::string& path) { return FileIdOf(handle).Matches(FileIdOf(path)); }

bool IsSameFile(const std::string& first, const std::string& second) {
  return FileIdOf(first).Matches(FileIdOf(second));
}

}  // namespace dravik
