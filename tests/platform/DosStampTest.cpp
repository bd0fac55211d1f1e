// Conversion of DOS stamps to system times: each in the zone in force when it is asked, also for
// a stamp converted before under another zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/DosStamp.h"

namespace dravik {
namespace {

uint32_t Stamp(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute) {
  return (year - 1980) << 25 | month << 21 | day << 16 | hour << 11 | minute << 5;
}

time_t ByMktime(uint32_t stamp) {
  const TDateParts p = SplitDosStamp(stamp);
  std::tm local{};
  local.tm_year = p.Year - 1900;
  local.tm_mon = p.Month - 1;
  local.tm_mday = p.Day;
  local.tm_hour = p.Hour;
  local.tm_min = p.Minute;
  local.tm_sec = p.Second;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

struct TZoneRestored {
  ~TZoneRestored() {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

TEST(DosStamp, EachConversionIsInTheZoneInForceThen) {
  TZoneRestored restored;
  // The system's own zone: more stamps than are kept, each asked several times.
  unsetenv("TZ");
  tzset();
  for (int round = 0; round < 3; ++round)
    for (unsigned hour = 0; hour < 12; ++hour) {
      const uint32_t stamp = Stamp(2005, 7, 12, hour * 2, 5);
      timespec time{};
      ASSERT_TRUE(DosStampToTime(stamp, time));
      EXPECT_EQ(time.tv_sec, ByMktime(stamp)) << "hour " << hour * 2 << ", round " << round;
    }
  const uint32_t summer = Stamp(2005, 7, 12, 9, 5);
  timespec system{};
  ASSERT_TRUE(DosStampToTime(summer, system));
  // The same stamp once TZ names a zone, two of them so that one differs from the system's.
  struct TCase {
    const char* zone;
    time_t expected;
  };
  for (const TCase& c : {TCase{"Europe/Berlin", 1121151900}, TCase{"Asia/Tokyo", 1121126700}}) {
    setenv("TZ", c.zone, 1);
    tzset();
    timespec time{};
    ASSERT_TRUE(DosStampToTime(summer, time));
    EXPECT_EQ(time.tv_sec, c.expected) << c.zone;
  }
  unsetenv("TZ");
  tzset();
  timespec again{};
  ASSERT_TRUE(DosStampToTime(summer, again));
  EXPECT_EQ(again.tv_sec, system.tv_sec);
  EXPECT_EQ(again.tv_sec, ByMktime(summer));
}

}  // namespace
}  // namespace dravik
