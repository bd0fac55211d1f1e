// DOS stamps (date in the high 16 bits, time in the low 16 bits, local time): their parts,
// whether they name a real moment, that moment as a system time or as text, and the stamp of a local time.
#include "platform/DosStamp.h"

#include <cstdio>
#include <cstdlib>

namespace dravik {

TDateParts SplitDosStamp(uint32_t stamp) {
  TDateParts parts{};
  parts.Year = static_cast<uint16_t>(1980 + ((stamp >> 25) & 0x7F));
  parts.Month = static_cast<uint16_t>((stamp >> 21) & 0x0F);
  parts.Day = static_cast<uint16_t>((stamp >> 16) & 0x1F);
  parts.Hour = static_cast<uint16_t>((stamp >> 11) & 0x1F);
  parts.Minute = static_cast<uint16_t>((stamp >> 5) & 0x3F);
  parts.Second = static_cast<uint16_t>((stamp & 0x1F) * 2);
  return parts;
}

bool IsRealDate(const TDateParts& parts) {
  static constexpr uint8_t DaysInMonth[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (parts.Month < 1 || parts.Month > 12 || parts.Day < 1) return false;
  if (parts.Day > DaysInMonth[parts.Month - 1]) return false;
  bool leap = (parts.Year % 4 == 0 && parts.Year % 100 != 0) || parts.Year % 400 == 0;
  if (parts.Month == 2 && parts.Day == 29 && !leap) return false;
  return parts.Hour < 24 && parts.Minute < 60 && parts.Second < 60;
}

std::string DosStampText(uint32_t stamp) {
  const TDateParts p = SplitDosStamp(stamp);
  if (!IsRealDate(p)) return {};
  char text[48];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                p.Second);
  return text;
}

namespace {
// Without TZ the C library looks at /etc/localtime again on every mktime (a stat each call, three
// for every file extracted); the files of a disk mostly share their stamps, so the last few
// conversions are kept. With TZ set the library reads nothing and the zone may be changed by
// setting it again, so nothing is kept then.
struct TKnownStamp {
  uint32_t stamp;
  time_t seconds;
};
constexpr size_t KnownStamps = 8;
thread_local TKnownStamp known[KnownStamps];
thread_local size_t knownCount = 0;
thread_local size_t knownNext = 0;

bool ZoneFromSystemFile() { return std::getenv("TZ") == nullptr; }
}  // namespace

bool DosStampToTime(uint32_t stamp, timespec& time) {
  const TDateParts parts = SplitDosStamp(stamp);
  if (!IsRealDate(parts)) return false;
  const bool keep = ZoneFromSystemFile();
  if (keep)
    for (size_t i = 0; i < knownCount; ++i)
      if (known[i].stamp == stamp) {
        time.tv_sec = known[i].seconds;
        time.tv_nsec = 0;
        return true;
      }
  std::tm local{};
  local.tm_year = parts.Year - 1900;
  local.tm_mon = parts.Month - 1;
  local.tm_mday = parts.Day;
  local.tm_hour = parts.Hour;
  local.tm_min = parts.Minute;
  local.tm_sec = parts.Second;
  local.tm_isdst = -1;  // whatever the zone's rules say for that day
  const time_t seconds = std::mktime(&local);
  if (seconds == static_cast<time_t>(-1)) return false;
  if (keep) {
    known[knownNext] = {stamp, seconds};
    knownNext = (knownNext + 1) % KnownStamps;
    if (knownCount < KnownStamps) ++knownCount;
  }
  time.tv_sec = seconds;
  time.tv_nsec = 0;
  return true;
}

uint32_t DosStampOfLocalTime(const std::tm& local) {
  constexpr uint32_t FirstStamp = (1u << 5 | 1u) << 16;  // 1980-01-01 00:00:00
  constexpr uint32_t LastStamp = (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
  const int year = local.tm_year + 1900;
  if (year < 1980) return FirstStamp;
  if (year > 2107) return LastStamp;
  const uint32_t date = static_cast<uint32_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  // A leap second (tm_sec 60) stays within the minute.
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  const uint32_t time = static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | second / 2);
  return date << 16 | time;
}

uint32_t DosStampNow() {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);  // one thread: the shared result is read at once
  return local != nullptr ? DosStampOfLocalTime(*local) : DosStampOfLocalTime(std::tm{});
}

}  // namespace dravik
