// Reading a GNU ddrescue mapfile into sector states, strictly: any line that does not fit stops
// the read with one error naming the file and the line, and nothing half-read is handed back.
// Comments (whole lines, or after a line as ddrescuelog -A writes them) are passed over, except
// our own note of first-FAT sectors repaired from the second copy.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/FileHandle.h"
#include "rescue/Mapfile.h"
#include "session/BootParams.h"

namespace dravik {
namespace {

constexpr uint64_t LargestPosition = std::numeric_limits<int64_t>::max();
// ddrescue and ddrescuelog end an open-ended map with a block that reaches the largest position.
constexpr uint64_t OpenEnd = LargestPosition;
constexpr size_t LongestLine = 1024;
// Room for ddrescue's comments and one block line per sector, with plenty to spare.
constexpr uint64_t MapTextBase = 64 * 1024;
constexpr uint64_t MapTextPerSector = 64;

constexpr std::string_view BlockStatuses = "?*/-+";
constexpr std::string_view PassStatuses = "?*/-FG+";

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> Fields(std::string_view s) {
  std::vector<std::string_view> fields;
  while (!s.empty() && fields.size() < 4) {
    size_t end = s.find_first_of(" \t");
    fields.push_back(s.substr(0, end));
    s = end == std::string_view::npos ? std::string_view{} : Trim(s.substr(end));
  }
  return fields;
}

// A number as ddrescue writes and reads it: 0x hexadecimal, a leading 0 octal, else decimal;
// no sign, no larger than the largest position.
bool ParseNumber(std::string_view text, uint64_t& value) {
  unsigned base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 1 && text[0] == '0') {
    base = 8;
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return false;
    if (digit >= base || value > (LargestPosition - digit) / base) return false;
    value = value * base + digit;
  }
  return true;
}

bool IsStatus(std::string_view field, std::string_view allowed) {
  return field.size() == 1 && allowed.find(field[0]) != std::string_view::npos;
}

SectorState StateOf(char status) {
  switch (status) {
    case '+': return SectorState::Good;
    case '?': return SectorState::NotTried;
    case '*': return SectorState::NotTrimmed;
    case '/': return SectorState::NotScraped;
    default: return SectorState::Bad;
  }
}

class TMapParser {
 public:
  TMapParser(const std::string& name, uint32_t expectedSectors, uint32_t openEndSectors)
      : name_(name),
        expected_(expectedSectors),
        openEndAt_(expectedSectors != 0 ? expectedSectors : openEndSectors),
        limit_(expectedSectors != 0 ? expectedSectors : MaxMapSectors) {}

  bool Run(std::string_view text, SectorStates& states, std::string& error) {
    states.clear();
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      ++line_;
      if (end - start > LongestLine) return Fail("line too long", error);
      if (!Line(Trim(text.substr(start, end - start)), error)) return false;
      start = end + 1;
    }
    if (!sawStatus_) return Fail("no 'current_pos current_status' line", error);
    if (states_.empty()) return Fail("no blocks", error);
    if (expected_ != 0 && states_.size() != expected_)
      return Fail("describes " + std::to_string(states_.size()) + " sectors, the disk has " + std::to_string(expected_),
                  error);
    // Only a sector the map calls bad can have been filled from the second FAT copy. The notes are
    // summed as the starts and ends of runs, so that many long notes cost no more than one pass.
    if (!repaired_.empty()) {
      std::vector<int32_t> change(states_.size() + 1, 0);
      for (const auto& [first, end] : repaired_) {
        if (first >= states_.size()) continue;
        ++change[first];
        --change[std::min<uint64_t>(end, states_.size())];
      }
      int32_t depth = 0;
      for (size_t s = 0; s < states_.size(); ++s) {
        depth += change[s];
        if (depth > 0 && states_[s] == SectorState::Bad) states_[s] = SectorState::Repaired;
      }
    }
    states = std::move(states_);
    return true;
  }

 private:
  bool Fail(const std::string& reason, std::string& error) const {
    error = name_ + ":" + std::to_string(std::max<uint64_t>(line_, 1)) + ": " + reason;
    return false;
  }

  bool Line(std::string_view line, std::string& error) {
    if (!line.empty() && line.front() == '#') {
      NoteRepaired(line);
      return true;
    }
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) return true;
    std::vector<std::string_view> fields = Fields(line);
    uint64_t pos = 0;
    uint64_t size = 0;
    if (!sawStatus_) {
      sawStatus_ = true;
      uint64_t pass = 0;
      if (fields.size() < 2 || fields.size() > 3 || !ParseNumber(fields[0], pos) || !IsStatus(fields[1], PassStatuses) ||
          (fields.size() == 3 && !ParseNumber(fields[2], pass)))
        return Fail("malformed 'current_pos current_status current_pass' line", error);
      return true;
    }
    if (fields.size() != 3 || !ParseNumber(fields[0], pos) || !ParseNumber(fields[1], size))
      return Fail("malformed block line (expected: pos size status)", error);
    if (!IsStatus(fields[2], BlockStatuses)) return Fail("unknown block status '" + std::string(fields[2]) + "'", error);
    if (size == 0) return Fail("empty block", error);
    if (openEnded_ || pos < end_) return Fail("block overlaps the one before it or is out of order", error);
    if (pos > end_) return Fail(end_ == 0 ? "first block does not start at 0" : "gap before this block", error);
    if (size > LargestPosition - pos) return Fail("block reaches past the largest position", error);
    const bool openEnd = pos + size == OpenEnd;
    if (pos % SectorBytes != 0 || (!openEnd && size % SectorBytes != 0))
      return Fail("block not on 512-byte sector boundaries", error);
    uint64_t endSector = (pos + size) / SectorBytes;
    if (openEnd) {
      // An open end stands for "to the end of the disk", so it needs to know the disk.
      if (openEndAt_ == 0) return Fail("block open to the end of the disk, whose size is not known", error);
      openEnded_ = true;
      endSector = std::max<uint64_t>(openEndAt_, pos / SectorBytes);
    }
    if (endSector > limit_)
      return Fail(expected_ != 0 ? "block reaches past the " + std::to_string(expected_) + " sectors of the disk"
                                 : "map describes more than " + std::to_string(MaxMapSectors) + " sectors",
                  error);
    states_.resize(static_cast<size_t>(endSector), StateOf(fields[2][0]));
    end_ = pos + size;
    return true;
  }

  // "# repaired from the second FAT copy: POS SIZE": sectors kept bad for ddrescue, repaired for us.
  void NoteRepaired(std::string_view line) {
    if (!line.starts_with(RepairedNote)) return;
    std::vector<std::string_view> fields = Fields(Trim(line.substr(RepairedNote.size())));
    uint64_t pos = 0, size = 0;
    if (fields.size() != 2 || !ParseNumber(fields[0], pos) || !ParseNumber(fields[1], size)) return;
    if (pos % SectorBytes != 0 || size % SectorBytes != 0 || size > LargestPosition - pos) return;
    if (repaired_.size() < MaxMapSectors) repaired_.emplace_back(pos / SectorBytes, (pos + size) / SectorBytes);
  }

  const std::string& name_;
  const uint32_t expected_;
  const uint32_t openEndAt_;
  const uint64_t limit_;
  SectorStates states_;
  uint64_t line_ = 0;
  uint64_t end_ = 0;
  bool sawStatus_ = false;
  bool openEnded_ = false;
  std::vector<std::pair<uint64_t, uint64_t>> repaired_;  // first and end sector of each note
};

}  // namespace

std::string MapPathFor(const std::string& ImagePath) { return ImagePath + ".map"; }

bool ParseMapfile(std::string_view Text, const std::string& Name, uint32_t ExpectedSectors, SectorStates& States,
                  std::string& Error, uint32_t OpenEndSectors) {
  return TMapParser(Name, ExpectedSectors, OpenEndSectors).Run(Text, States, Error);
}

bool ReadMapfile(const std::string& MapPath, uint32_t ExpectedSectors, SectorStates& States, std::string& Error,
                 uint32_t OpenEndSectors) {
  States.clear();
  int openError = 0;
  THandle handle = OpenForReading(MapPath, &openError);
  if (handle == FailedHandle) {
    Error = MapPath + ": " + std::strerror(openError);
    return false;
  }
  const uint64_t sectors = ExpectedSectors != 0 ? ExpectedSectors : MaxMapSectors;
  const uint64_t longest = MapTextBase + MapTextPerSector * sectors;
  const int64_t fileSize = HandleSize(handle);
  if (fileSize < 0) {
    Error = MapPath + ": " + std::strerror(errno);
    CloseHandle(handle);
    return false;
  }
  // One byte more than the longest map tells a map that is too long from one that just fits.
  std::string text(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(fileSize), longest + 1)), '\0');
  text.resize(ReadAt(handle, 0, text.data(), text.size()));
  CloseHandle(handle);
  if (text.size() > longest) {
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end() - 1, '\n'));
    Error = MapPath + ":" + std::to_string(lines + 1) + ": too long for a map of " + std::to_string(sectors) + " sectors";
    return false;
  }
  return ParseMapfile(text, MapPath, ExpectedSectors, States, Error, OpenEndSectors);
}

}  // namespace dravik
