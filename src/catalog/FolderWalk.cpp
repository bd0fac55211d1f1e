// The files a catalogue run looks at: those named, and every regular file below the folders
// named, each folder and file once however many links reach it, in a fixed order.
#include "catalog/FolderWalk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

namespace dravik {

namespace {
using TNodeId = std::pair<dev_t, ino_t>;

std::string Joined(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// The names in a folder (without "." and ".."), sorted; false with errno when it cannot be read.
bool FolderNames(const std::string& folder, std::vector<std::string>& names) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  const int error = errno;
  closedir(dir);
  errno = error;
  std::sort(names.begin(), names.end());
  return error == 0;
}
}  // namespace

bool FindCandidates(const std::vector<std::string>& roots, std::vector<TCandidate>& candidates,
                    const std::function<void(const std::string& what, const std::string& why)>& warn) {
  bool allFound = true;
  std::set<TNodeId> folders;
  std::set<TNodeId> files;
  // Recorded under the whole path, so that a run from another folder finds the same rows; links
  // are not resolved, the path stays the one the user knows.
  std::vector<std::string> absolute;
  for (const std::string& given : roots) {
    std::error_code ignored;
    absolute.push_back(std::filesystem::absolute(given, ignored).lexically_normal().string());
  }
  // A file named is recorded as named (even when it is no image), also when a folder named before
  // it holds it.
  for (const std::string& root : absolute) {
    struct stat st {};
    if (stat(root.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.insert({st.st_dev, st.st_ino});
  }
  std::set<TNodeId> namedTaken;
  for (const std::string& root : absolute) {
    struct stat st {};
    if (stat(root.c_str(), &st) != 0) {
      warn(root, std::strerror(errno));
      allFound = false;
      continue;
    }
    if (S_ISREG(st.st_mode)) {
      if (namedTaken.insert({st.st_dev, st.st_ino}).second) candidates.push_back({root, true});
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      warn(root, "neither a file nor a folder");
      allFound = false;
      continue;
    }
    if (!folders.insert({st.st_dev, st.st_ino}).second) continue;
    // Folders still to walk, the next one last; each is visited once, so the stack stays bounded.
    std::vector<std::string> pending{root};
    while (!pending.empty()) {
      const std::string folder = std::move(pending.back());
      pending.pop_back();
      std::vector<std::string> names;
      if (!FolderNames(folder, names)) {
        warn(folder, std::strerror(errno));
        if (folder == root) allFound = false;
        continue;
      }
      std::vector<std::string> subfolders;
      for (const std::string& name : names) {
        const std::string path = Joined(folder, name);
        if (stat(path.c_str(), &st) != 0) {
          const int error = errno;
          struct stat link {};
          // A link that leads nowhere names no image; a loop of links is worth a word.
          if (error == ELOOP) warn(path, "a loop of symbolic links; passed over");
          else if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) warn(path, std::strerror(error));
          continue;
        }
        if (S_ISDIR(st.st_mode)) {
          if (folders.insert({st.st_dev, st.st_ino}).second)
            subfolders.push_back(path);
          else
            warn(path, "a folder met again through a symbolic link; passed over");
        } else if (S_ISREG(st.st_mode) && files.insert({st.st_dev, st.st_ino}).second) {
          candidates.push_back({path, false});
        }
      }
      for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) pending.push_back(std::move(*it));
    }
  }
  return allFound;
}

}  // namespace dravik
