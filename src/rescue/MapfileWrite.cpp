// Writing sector states as a GNU ddrescue mapfile: the text, and putting it on disk whole (a new
// file beside the map, swapped in for it), so that a map is never found half written.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/FileHandle.h"
#include "rescue/Mapfile.h"
#include "session/BootParams.h"

namespace dravik {
namespace {

char StatusOf(SectorState state) {
  switch (state) {
    case SectorState::Good:
    case SectorState::Repaired:
    case SectorState::Written:
    case SectorState::Verified: return '+';
    case SectorState::Bad:
    case SectorState::Failed:
    case SectorState::Mismatch: return '-';
    case SectorState::NotTried:
    case SectorState::NotWritten: return '?';
  }
  return '?';
}

// A name beside the map that nobody else uses: the pid and a counter, created exclusively.
THandle CreateBeside(const std::string& mapPath, std::string& tempPath, int& error) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    tempPath = mapPath + ".new" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      fd = KeepAwayFromStandardStreams(fd);
      if (fd >= 0) return fd;
      error = errno;
      unlink(tempPath.c_str());
      return FailedHandle;
    }
    if (errno != EEXIST) break;
  }
  error = errno;
  return FailedHandle;
}

// Puts the new file in the map's place in one step. Over an existing map the two names are
// exchanged and the old map, now under the new file's name, removed: ext4 (auto_da_alloc) starts
// writing out a file renamed over another before the rename, which costs most of a millisecond a
// map on a busy disk, and a rescue replaces its map after every sector it recovers. Either way a
// reader finds the old map or the new one, whole; anything but a plain file is left to rename,
// which refuses to replace a folder.
bool SwapIn(const std::string& tempPath, const std::string& mapPath) {
  struct stat st {};
  if (lstat(mapPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      renameat2(AT_FDCWD, tempPath.c_str(), AT_FDCWD, mapPath.c_str(), RENAME_EXCHANGE) == 0) {
    unlink(tempPath.c_str());
    return true;
  }
  return rename(tempPath.c_str(), mapPath.c_str()) == 0;
}

}  // namespace

std::string FormatMapfile(const SectorStates& States) {
  // ddrescue resumes copying at the first sector not tried; with none left the rescue is finished.
  uint64_t currentPos = 0;
  char currentStatus = '+';
  for (size_t i = 0; i < States.size(); ++i)
    if (StatusOf(States[i]) == '?') {
      currentPos = static_cast<uint64_t>(i) * SectorBytes;
      currentStatus = '?';
      break;
    }
  std::string text =
      "# Mapfile. Created by Dravik\n"
      "# current_pos  current_status  current_pass\n";
  char line[96];
  std::snprintf(line, sizeof line, "0x%08" PRIX64 "     %c               1\n", currentPos, currentStatus);
  text += line;
  text += "#      pos        size  status\n";
  for (size_t first = 0; first < States.size();) {
    const char status = StatusOf(States[first]);
    size_t end = first + 1;
    while (end < States.size() && StatusOf(States[end]) == status) ++end;
    std::snprintf(line, sizeof line, "0x%08" PRIX64 "  0x%08" PRIX64 "  %c\n", static_cast<uint64_t>(first) * SectorBytes,
                  static_cast<uint64_t>(end - first) * SectorBytes, status);
    text += line;
    first = end;
  }
  return text;
}

bool WriteMapfile(const std::string& MapPath, const SectorStates& States, std::string& Error) {
  if (States.empty()) {
    Error = MapPath + ": no sectors to write a map of";
    return false;
  }
  const std::string text = FormatMapfile(States);
  std::string tempPath;
  int error = 0;
  THandle handle = CreateBeside(MapPath, tempPath, error);
  if (handle == FailedHandle) {
    Error = MapPath + ": cannot create a new map beside it: " + std::strerror(error);
    return false;
  }
  bool written = WriteAt(handle, 0, text.data(), text.size()) == text.size();
  error = errno;
  if (close(handle) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && SwapIn(tempPath, MapPath)) return true;
  if (written) error = errno;
  unlink(tempPath.c_str());
  Error = MapPath + ": cannot write the map: " + std::strerror(error);
  return false;
}

}  // namespace dravik
