// DOS stamps (date in the high 16 bits, time in the low 16 bits, local time): their parts,
// whether they name a real moment, that moment as a system time, and the stamp of a local time.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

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

// "YYYY-MM-DDTHH:MM:SS" of a stamp that is a real date (local time, as FAT stores it); empty for
// any other stamp.
std::string IsoLocalText(uint32_t stamp);

// The moment a real local date and time names; false for any other stamp.
bool DosStampToTime(uint32_t stamp, timespec& time);

// The stamp of a local date and time (std::tm as localtime gives it; odd seconds round down, as
// FAT keeps two-second steps). A time before 1980 gives the first stamp FAT can hold, one after
// 2107 the last: a file keeps a real date either way.
uint32_t DosStampOfLocalTime(const std::tm& local);

// The stamp of the local time now, as a new entry or label gets it.
uint32_t DosStampNow();

}  // namespace dravik
