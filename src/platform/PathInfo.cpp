// What a path names, asked without opening it for reading or writing: whether anything is there
// (a dangling link counts), whether it is a folder, and the size of a file.
#include "platform/PathInfo.h"

#include <sys/stat.h>

namespace dravik {

bool PathExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t FileSizeAt(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

}  // namespace dravik
