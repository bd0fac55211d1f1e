// The working folder "~DiskImage~" in the user's temporary folder, which holds disk images read
// from a drive and converted images. A shared /tmp is open to every user, so it is checked first.
#include "platform/WorkFolder.h"

#include <fcntl.h>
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
  // Judged and mended through one descriptor, so that the folder cannot be swapped in between.
  const int fd = open(folder.Path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) {
    const int openError = errno;
    struct stat link {};
    const bool isLink = lstat(folder.Path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    folder.Error = isLink                  ? folder.Path + ": refusing a working folder that is a symbolic link"
                   : openError == ENOTDIR ? folder.Path + ": the working folder is not a folder"
                                          : folder.Path + ": " + std::strerror(openError);
    return folder;
  }
  if (fstat(fd, &st) != 0) {
    folder.Error = folder.Path + ": " + std::strerror(errno);
  } else if (st.st_uid != geteuid()) {
    folder.Error = folder.Path + ": refusing a working folder owned by another user";
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && fchmod(fd, 0700) != 0) {
    // Others who can write into the folder could plant or swap the files we convert into.
    folder.Error = folder.Path + ": refusing a working folder that others can write to: " + std::strerror(errno);
  }
  close(fd);
  return folder;
}

}  // namespace dravik
