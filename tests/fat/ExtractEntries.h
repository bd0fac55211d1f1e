// What both extraction suites (Linux and Windows) build and read: a file entry with the stamps
// they check, and a written file's text.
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

inline std::string Text(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

}  // namespace dravik::testing
