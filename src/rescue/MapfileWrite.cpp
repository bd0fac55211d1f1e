// Writing sector states as a GNU ddrescue mapfile: the text, and putting it on disk whole (a new
// file beside the map, swapped in for it), so that a map is never found half written.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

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

// The end of the run of sectors in the state of *first. A map can describe a quarter of a million
// sectors in a few runs: the library's search steps over them, not a loop of our own per sector.
const SectorState* SameStateEnd(const SectorState* first, const SectorState* end) {
  return std::find_if(first, end, std::bind_front(std::not_equal_to<SectorState>(), *first));
}

}  // namespace

std::string FormatMapfile(const SectorStates& States) {
  const SectorState* const begin = States.data();
  const SectorState* const end = begin + States.size();
  auto status = [](const SectorState* state) { return StatusOf[static_cast<uint8_t>(*state)]; };
  // ddrescue resumes copying at the first sector not tried; with none left the rescue is finished.
  const SectorState* firstNotTried = begin;
  while (firstNotTried != end && status(firstNotTried) != '?') firstNotTried = SameStateEnd(firstNotTried, end);
  const bool finished = firstNotTried == end;
  std::string text =
      "# Mapfile in GNU ddrescue's format (ddrescue can resume it). Created by Dravik\n"
      "# current_pos  current_status  current_pass\n";
  AppendHex(text, finished ? 0 : static_cast<uint64_t>(firstNotTried - begin) * SectorBytes);
  text += finished ? "     +               1\n" : "     ?               1\n";
  text += "#      pos        size  status\n";
  for (const SectorState* first = begin; first != end;) {
    const char runStatus = status(first);
    const SectorState* runEnd = SameStateEnd(first, end);
    while (runEnd != end && status(runEnd) == runStatus) runEnd = SameStateEnd(runEnd, end);
    AppendHex(text, static_cast<uint64_t>(first - begin) * SectorBytes);
    text += "  ";
    AppendHex(text, static_cast<uint64_t>(runEnd - first) * SectorBytes);
    text += "  ";
    text += runStatus;
    text += '\n';
    first = runEnd;
  }
  for (const SectorState* first = std::find(begin, end, SectorState::Repaired); first != end;) {
    const SectorState* runEnd = SameStateEnd(first, end);
    text += RepairedNote;
    text += ' ';
    AppendHex(text, static_cast<uint64_t>(first - begin) * SectorBytes);
    text += "  ";
    AppendHex(text, static_cast<uint64_t>(runEnd - first) * SectorBytes);
    text += '\n';
    first = std::find(runEnd, end, SectorState::Repaired);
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
