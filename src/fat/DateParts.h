// The parts of a DOS stamp (date in the high 16 bits, time in the low 16 bits, local time)
// and whether they name a real moment.
#pragma once

#include <cstdint>

namespace dravik {

struct TDateParts {
  uint16_t Year;
  uint16_t Month;
  uint16_t Day;
  uint16_t Hour;
  uint16_t Minute;
  uint16_t Second;
};

// Splits a stamp without judging any part.
TDateParts SplitDosStamp(uint32_t stamp);

// True when the parts are a calendar date (leap years counted) and a time of day.
bool IsRealDate(const TDateParts& parts);

}  // namespace dravik
