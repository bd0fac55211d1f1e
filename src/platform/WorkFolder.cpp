// The working folder "~DiskImage~" in the user's temporary folder, which holds disk images read
// from a drive and converted images. A shared /tmp is open to every user, so it is checked first.
#include "platform/WorkFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace dravik {

namespace {
constexpr const char* WorkFolderName = "~DiskImage~";

std::string TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp != nullptr && tmp[0] != '\0') ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base == "/" ? std::string() : base;
}
}  // namespace

TWorkFolder PrepareWorkFolder() {
  TWorkFolder folder;
  folder.Path = TemporaryFolder() + "/" + WorkFolderName;
  if (mkdir(folder.Path.c_str(), 0700) != 0 && errno != EEXIST) {
    folder.Error = folder.Path + ": cannot create the working folder: " + std::strerror(errno);
    return folder;
  }
  struct stat st {};
  if (lstat(folder.Path.c_str(), &st) != 0) {
    folder.Error = folder.Path + ": " + std::strerror(errno);
  } else if (S_ISLNK(st.st_mode)) {
    folder.Error = folder.Path + ": refusing a working folder that is a symbolic link";
  } else if (!S_ISDIR(st.st_mode)) {
    folder.Error = folder.Path + ": the working folder is not a folder";
  } else if (st.st_uid != geteuid()) {
    folder.Error = folder.Path + ": refusing a working folder owned by another user";
  }
  return folder;
}

}  // namespace dravik
