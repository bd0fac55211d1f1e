// Writing sector states as a GNU ddrescue mapfile: the text, and putting it on disk whole (a new
// file beside the map, swapped in for it), so that a map is never found half written.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/FileHandle.h"
#include "platform/FileReplace.h"
#include "rescue/Mapfile.h"
#include "session/BootParams.h"

namespace dravik {
namespace {

// The status character of each state, by the state's value.
constexpr char StatusOf[] = {
    '?',  // NotTried
    '+',  // Good
    '-',  // Repaired: ddrescue and a resumed read still try the disk; a note keeps it apart
    '-',  // Bad
    '+',  // Written
    '-',  // Failed
    '?',  // NotWritten
    '+',  // Verified
    '-',  // Mismatch
    '*',  // NotTrimmed
    '/',  // NotScraped
};
static_assert(sizeof StatusOf == static_cast<size_t>(SectorState::NotScraped) + 1, "a status for every state");

// "0x" and the value in upper-case hex, at least eight digits, as ddrescue writes positions.
void AppendHex(std::string& text, uint64_t value) {
  char digits[16];
  int count = 0;
  do {
    digits[count++] = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  text += "0x";
  text.append(static_cast<size_t>(std::max(0, 8 - count)), '0');
  while (count > 0) text += digits[--count];
}

}  // namespace

std::string FormatMapfile(const SectorStates& States) {
  const size_t sectors = States.size();
  auto status = [&States](size_t i) { return StatusOf[static_cast<uint8_t>(States[i])]; };
  // ddrescue resumes copying at the first sector not tried; with none left the rescue is finished.
  size_t firstNotTried = 0;
  while (firstNotTried < sectors && status(firstNotTried) != '?') ++firstNotTried;
  const bool finished = firstNotTried == sectors;
  std::string text =
      "# Mapfile in GNU ddrescue's format (ddrescue can resume it). Created by Dravik\n"
      "# current_pos  current_status  current_pass\n";
  AppendHex(text, finished ? 0 : static_cast<uint64_t>(firstNotTried) * SectorBytes);
  text += finished ? "     +               1\n" : "     ?               1\n";
  text += "#      pos        size  status\n";
  for (size_t first = 0; first < sectors;) {
    const char runStatus = status(first);
    size_t end = first + 1;
    while (end < sectors && status(end) == runStatus) ++end;
    AppendHex(text, static_cast<uint64_t>(first) * SectorBytes);
    text += "  ";
    AppendHex(text, static_cast<uint64_t>(end - first) * SectorBytes);
    text += "  ";
    text += runStatus;
    text += '\n';
    first = end;
  }
  for (size_t first = 0; first < sectors;) {
    if (States[first] != SectorState::Repaired) {
      ++first;
      continue;
    }
    size_t end = first + 1;
    while (end < sectors && States[end] == SectorState::Repaired) ++end;
    text += RepairedNote;
    text += ' ';
    AppendHex(text, static_cast<uint64_t>(first) * SectorBytes);
    text += "  ";
    AppendHex(text, static_cast<uint64_t>(end - first) * SectorBytes);
    text += '\n';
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
  THandle handle = CreateBeside(MapPath, tempPath, error, TNewFileAccess::Usual);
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
