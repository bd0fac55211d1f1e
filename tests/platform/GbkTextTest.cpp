// GBK <-> UTF-8 at the edges and where a GBK character ends: the same on every system, whatever
// converter the system has (glibc's iconv, or code page 936).
#include <gtest/gtest.h>

#include "platform/GbkText.h"

namespace dravik {
namespace {

TEST(GbkText, ConvertsBothWaysAndEscapesWhatDoesNotDecode) {
  struct Case {
    std::string gbk, utf8;
  } cases[] = {
      {"\xD6\xD0\xCE\xC4.txt", "中文.txt"},
      {"plain", "plain"},
      {"\xFF" "A", "%FFA"},   // not a GBK byte at all
      {"A\xD6", "A%D6"},      // a lead byte cut short at the end
      {"\x80" "A", "€A"},     // the euro sign, as both glibc and code page 936 read it
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8) << c.utf8;
  EXPECT_EQ(Utf8ToGbk("中文"), "\xD6\xD0\xCE\xC4");
  EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80" "b"), "a?b");  // an emoji has no GBK code
}

TEST(GbkText, FindsWhereACharacterEnds) {
  EXPECT_EQ(GbkCharLength("\xD6\xD0", 0), 2u);
  EXPECT_EQ(GbkCharLength("\x81\x5C", 0), 2u);  // the second byte may be a "\"
  EXPECT_EQ(GbkCharLength("\x81\x7F", 0), 1u);
  EXPECT_EQ(GbkCharLength("\xD6", 0), 1u);
  EXPECT_EQ(GbkCharLength("ab", 0), 1u);
}

}  // namespace
}  // namespace dravik
