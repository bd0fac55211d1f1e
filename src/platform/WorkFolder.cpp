// The working folder "~DiskImage~" in the user's temporary folder, which holds disk images read
// from a drive and converted images. A shared /tmp is open to every user, so it is checked first.
#include "platform/WorkFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace dravik {

namespace {
constexpr const char* WorkFolderName = "~DiskImage~";

std::string TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp != nullptr && tmp[0] != '\0') ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base == "/" ? std::string() : base;
}

// The user's own cache folder: $XDG_CACHE_HOME, else $HOME/.cache; empty when neither is known.
std::string CacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return cache;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache";
  return {};
}

// Checks (and, when it is ours, mends) the folder at path, creating it when missing.
std::string CheckFolder(const std::string& path, bool& ownedByAnother) {
  ownedByAnother = false;
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return path + ": cannot create the working folder: " + std::strerror(errno);
  // Judged and mended through one descriptor, so that the folder cannot be swapped in between.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int openError = errno;
    struct stat link {};
    const bool known = lstat(path.c_str(), &link) == 0;
    // Another user's private folder (root's, after a read through sudo) cannot even be opened, and
    // anyone can leave a file or a link of that name in a shared /tmp: the name is theirs.
    ownedByAnother = known && link.st_uid != geteuid();
    if (known && S_ISLNK(link.st_mode)) return path + ": refusing a working folder that is a symbolic link";
    if (openError == ENOTDIR || (known && !S_ISDIR(link.st_mode)))
      return path + ": the working folder is not a folder";
    if (ownedByAnother) return path + ": refusing a working folder owned by another user";
    return path + ": " + std::strerror(openError);
  }
  std::string error;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    error = path + ": " + std::strerror(errno);
  } else if (st.st_uid != geteuid()) {
    ownedByAnother = true;
    error = path + ": refusing a working folder owned by another user";
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && fchmod(fd, 0700) != 0) {
    // Others who can write into the folder could plant or swap the files we convert into.
    error = path + ": refusing a working folder that others can write to: " + std::strerror(errno);
  }
  close(fd);
  return error;
}
}  // namespace

TWorkFolder PrepareWorkFolder() {
  TWorkFolder folder;
  const std::string base = TemporaryFolder() + "/" + WorkFolderName;
  folder.Path = base;
  bool ownedByAnother = false;
  folder.Error = CheckFolder(folder.Path, ownedByAnother);
  if (ownedByAnother) {
    // Another user (often root, after a read through sudo) has the shared name: each user then
    // keeps a folder of their own beside it instead of being locked out.
    folder.Path = base + "-" + std::to_string(geteuid());
    folder.Error = CheckFolder(folder.Path, ownedByAnother);
  }
  const std::string cache = CacheFolder();
  if (ownedByAnother && !cache.empty()) {
    // Anyone can take both names in a shared folder: the user's own cache folder is the last
    // resort. Its "dravik" folder is checked like the working folder inside it, as the user's
    // cache folder may itself be shared; the cache folder is the user's, whatever it is.
    mkdir(cache.c_str(), 0700);
    const std::string parent = cache + "/dravik";
    const TWorkFolder own{parent + "/" + WorkFolderName, {}};
    std::string error = CheckFolder(parent, ownedByAnother);
    if (error.empty()) error = CheckFolder(own.Path, ownedByAnother);
    if (error.empty())
      folder = own;
    else
      folder.Error += "; " + error;
  }
  return folder;
}

std::string InWorkFolder(const std::string& workFolder, const std::string& name) { return workFolder + "/" + name; }

}  // namespace dravik
