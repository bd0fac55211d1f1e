// What both extraction suites (Linux and Windows) build and read: a file entry with the stamps
// they check, a disk of a summer and a winter stamp, and a written file's text.
#pragma once

#include <string>

#include "TestSupport.h"

namespace dravik::testing {

// An entry written 2005-07-12 09:05:00, created 2004-01-02 03:04:06, last read 2006-08-09.
inline fixtures::TEntry File(const char* shortName, uint8_t attr = 0x20, std::u16string longName = u"") {
  fixtures::TEntry e;
  e.shortName = shortName;
  e.attr = attr;
  e.longName = std::move(longName);
  e.writeStamp = fixtures::DosStamp(2005, 7, 12, 9, 5, 0);
  e.createStamp = fixtures::DosStamp(2004, 1, 2, 3, 4, 6);
  e.accessDate = static_cast<uint16_t>(fixtures::DosStamp(2006, 8, 9, 0, 0, 0) >> 16);
  return e;
}

// SUMMER.TXT written 2005-07-12 09:05:00 and WINTER.TXT 2005-12-12 09:05:00, local time: in a
// zone with daylight saving time the two take different offsets.
inline fixtures::TFat12Builder SeasonsDisk() {
  fixtures::TFat12Builder disk;
  fixtures::TEntry summer = File("SUMMER  TXT");
  summer.writeStamp = fixtures::DosStamp(2005, 7, 12, 9, 5, 0);
  disk.AddFile(fixtures::TFat12Builder::RootDir, summer, "summer");
  fixtures::TEntry winter = File("WINTER  TXT");
  winter.writeStamp = fixtures::DosStamp(2005, 12, 12, 9, 5, 0);
  disk.AddFile(fixtures::TFat12Builder::RootDir, winter, "winter");
  return disk;
}

inline std::string Text(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

}  // namespace dravik::testing
