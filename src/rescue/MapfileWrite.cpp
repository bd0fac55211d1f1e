// Writing sector states as a GNU ddrescue mapfile: the text, and putting it on disk whole (a new
// file beside the map, swapped in for it), so that a map is never found half written.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/FileHandle.h"
#include "platform/FileReplace.h"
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
  errno = 0;
  if (WriteAt(handle, 0, text.data(), text.size()) == text.size()) {
    if (ReplaceWithNew(handle, tempPath, MapPath, error)) return true;
  } else {
    error = errno != 0 ? errno : EIO;
    DiscardNew(handle, tempPath);
  }
  Error = MapPath + ": cannot write the map: " + std::strerror(error);
  return false;
}

}  // namespace dravik
