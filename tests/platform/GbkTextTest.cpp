// GBK <-> UTF-8 at the edges and where a GBK character ends: the same on every system, whatever
// converter the system has (glibc's iconv, or code page 936).
#include <gtest/gtest.h>

#include <random>

#include "platform/GbkText.h"

#ifndef _WIN32
#include <iconv.h>
#endif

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

#ifndef _WIN32
// glibc's GBK as it stands, one call for the whole text: at a sequence that does not decode, its
// first byte as "%XX", and on from the next byte.
std::string IconvGbkToUtf8(std::string_view gbk) {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  std::string out;
  char* in = const_cast<char*>(gbk.data());
  size_t inLeft = gbk.size();
  while (inLeft > 0) {
    char chunk[256];
    char* outPtr = chunk;
    size_t outLeft = sizeof chunk;
    const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    const int err = errno;
    out.append(chunk, sizeof chunk - outLeft);
    if (rc != static_cast<size_t>(-1) || err == E2BIG) continue;
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(*in));
    out += escaped;
    ++in, --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

// The characters remembered after their first conversion must read as iconv reads the whole text:
// every byte and pair alone and in company, the first time and again.
TEST(GbkText, RemembersEveryCharacterAsIconvReadsIt) {
  std::vector<std::string> texts;
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    texts.push_back({static_cast<char>(lead)});
    texts.push_back({static_cast<char>(lead), 'A'});
    for (int trail = 0; trail <= 0xFF; ++trail) texts.push_back({'x', static_cast<char>(lead), static_cast<char>(trail)});
  }
  std::mt19937 random(20261215);
  // Short texts of mostly high bytes, and longer ones of mostly ASCII, whose runs are taken eight
  // bytes at a time.
  for (int n = 0; n < 20000; ++n) {
    const bool mostlyAscii = n % 2 == 1;
    std::string text(1 + random() % (mostlyAscii ? 40 : 12), '\0');
    for (char& c : text) {
      const bool ascii = mostlyAscii ? random() % 8 != 0 : random() % 4 == 0;
      c = static_cast<char>(ascii ? random() % 0x80 : 0x80 + random() % 0x80);
    }
    texts.push_back(text);
  }
  for (int pass = 0; pass < 2; ++pass)
    for (const std::string& text : texts) ASSERT_EQ(GbkToUtf8(text), IconvGbkToUtf8(text)) << pass;
}
#endif

}  // namespace
}  // namespace dravik
