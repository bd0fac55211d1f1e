// The names extraction writes under, on Linux and on Windows: every hazard made plain, every
// other name kept, and distinct image names never meeting.
#include <gtest/gtest.h>

#include <set>

#include "fat/ExtractName.h"
#include "platform/HostPlatform.h"

namespace dravik {
namespace {

TEST(ExtractName, WindowsEscapesEveryHazardAndKeepsEveryOtherName) {
  struct Case {
    std::string gbk, windows;
  } cases[] = {
      {"README.TXT", "README.TXT"},
      {"\xD6\xD0\xCE\xC4.txt", "中文.txt"},
      {"Program Files", "Program Files"},
      {"CON", "CO%4E"},
      {"con.txt", "co%6E.txt"},
      {"Nul.Tar.gz", "Nu%6C.Tar.gz"},
      {"COM1", "COM%31"},
      {"lpt9.doc", "lpt%39.doc"},
      {"CON .txt", "CO%4E .txt"},
      {"CONOUT$", "CONOUT%24"},
      {"CONSOLE", "CONSOLE"},
      {"COM10", "COM10"},
      {"ICON", "ICON"},
      {"name.", "name%2E"},
      {"name. .", "name%2E%20%2E"},
      {"...", "%2E%2E%2E"},
      {" ", "%20"},
      {" lead", " lead"},
      {"a:stream", "a%3Astream"},
      {"a<b>c\"d|e?f*g", "a%3Cb%3Ec%22d%7Ce%3Ff%2Ag"},
      {"tab\there", "tab%09here"},
      {"100%", "100%25"},
      {"a%3Ab", "a%253Ab"},
      {std::string("nul\0l", 5), "nul%00l"},
      // A letter after a byte that did not decode keeps its case apart: A1 64 and A1 44.
      {"\xA1" "d", "%A1%64"},
      {"\xA1" "D.txt", "%A1%44.txt"},
      {"\xA1" "1", "%A11"},
      {"\xD6\xD0" "d", "中d"},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowsFileName(c.gbk), c.windows) << c.gbk;
}

TEST(ExtractName, LinuxEscapesOnlyWhatLinuxRefusesAndThePercent) {
  struct Case {
    std::string gbk, linux;
  } cases[] = {
      {"CON.TXT", "CON.TXT"},
      {"a:b.", "a:b."},
      {"100%", "100%25"},
      {"\xE9", "%E9"},
      {std::string("a\0b", 3), "a%00b"},
  };
  for (const Case& c : cases) EXPECT_EQ(LinuxFileName(c.gbk), c.linux) << c.gbk;
}

// Names that an escape could confuse, and long names that must be shortened: each set gives as
// many names as it holds, on both systems, none longer than the limit.
TEST(ExtractName, DistinctImageNamesGiveDistinctNamesOnBothSystems) {
  const std::string ideographs(300, '\xB0');  // 150 times GBK B0B0, three UTF-8 bytes each
  const std::string more(600, '\xB0');        // 300 of them: too long for Windows too
  const std::vector<std::string> names = {
      "a:b",  "a%3Ab", "a%253Ab", "name.",  "name%2E", "CON",     "CO%4E",  "\xE9",
      "%E9",  "a/b",   "a%2Fb",   "x.",     "x%2E",    "x%252E", "x.." ,  ideographs + "1.txt",
      ideographs + "2.txt", ideographs + ".a-very-long-extension-that-is-not-kept-whole-at-all",
      more + "1.txt", more + "2.txt", more + ".a-very-long-extension-that-is-not-kept-whole-at-all",
      more + std::string(20, '\x81'),  // bytes that are no GBK: "%81" each
  };
  struct System {
    std::string (*name)(std::string_view);
    size_t (*measure)(std::string_view);
    size_t limit;
  } systems[] = {{LinuxFileName, [](std::string_view s) { return s.size(); }, MaxFileNameBytes},
                 {WindowsFileName, Utf16Units, MaxFileNameUnits}};
  for (const System& system : systems) {
    std::set<std::string> seen;
    for (const std::string& n : names) {
      const std::string out = system.name(n);
      EXPECT_LE(system.measure(out), system.limit) << n;
      seen.insert(out);
    }
    EXPECT_EQ(seen.size(), names.size());
  }
  EXPECT_EQ(WindowsFileName(more + "1.txt").substr(WindowsFileName(more + "1.txt").size() - 4), ".txt");
  // Cut no shorter than the limit asks: whole characters up to it.
  EXPECT_EQ(Utf16Units(WindowsFileName(more + "1.txt")), MaxFileNameUnits);
  EXPECT_GE(LinuxFileName(more + "1.txt").size(), MaxFileNameBytes - 2);
}

// A name of 100 Chinese characters is 300 bytes of UTF-8 but 100 UTF-16 units: Windows holds it
// whole, Linux file systems do not; each system's extraction takes its own limit.
// A "\\" or "/" of its own would reach outside the folder; as the second byte of a GBK character it is
// part of a sound name.
TEST(ExtractName, OnlyASeparatorOfItsOwnOrADotNameIsPassedOver) {
  struct Case {
    std::string gbk;
    bool extractable;
  } cases[] = {
      {"README.TXT", true},
      {"\xD6\xD0\xCE\xC4.txt", true},
      {"\xB1\x5C" "NAME.TXT", true},  // a character whose second byte is "\\"
      {"x\x81\x5C", true},
      {"\x81\x5C\x5C", false},  // the character, then a "\\" of its own
      {"\xFF\x5C" "BAD", false},  // 0xFF starts no character
      {"\xB1/", false},           // "/" is never a second byte
      {"a/b", false},
      {"..\\up", false},
      {"\\", false},
      {"", false},
      {".", false},
      {"..", false},
      {"...", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsExtractableName(c.gbk), c.extractable) << c.gbk;
}

TEST(ExtractName, LongChineseNamesTakeTheLimitOfTheSystem) {
  std::string gbk;
  std::string utf8;
  for (int i = 0; i < 100; ++i) {
    gbk += "\xD6\xD0";  // 中
    utf8 += "中";
  }
  EXPECT_EQ(WindowsFileName(gbk + ".txt"), utf8 + ".txt");
  const std::string onLinux = LinuxFileName(gbk + ".txt");
  EXPECT_LE(onLinux.size(), MaxFileNameBytes);
  const size_t kept = 3 * 78;  // 255 bytes less "~", 16 hex digits and ".txt", in whole characters
  EXPECT_EQ(onLinux.substr(0, kept), utf8.substr(0, kept));
  EXPECT_EQ(onLinux.size(), kept + 1 + 16 + 4) << onLinux;
  EXPECT_EQ(onLinux.substr(kept, 1), "~");
  EXPECT_EQ(onLinux.substr(onLinux.size() - 4), ".txt");
  EXPECT_EQ(HostFileName(gbk + ".txt"), HostHasWindowsNames() ? WindowsFileName(gbk + ".txt") : onLinux);
  EXPECT_EQ(Utf16Units("a中\xF0\x9F\x98\x80"), 4u) << "a character beyond the BMP is two units";
}

}  // namespace
}  // namespace dravik
