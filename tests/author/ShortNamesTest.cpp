// Short names as Windows makes them in code page 936, the long-name checksum and volume labels,
// each on a table of names whose answers were worked out from the rules by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "TestSupport.h"
#include "author/ShortNames.h"

namespace dravik {
namespace {

using testing::Gbk;

// The 11 stored bytes of a name and extension given as UTF-8.
TShortName Stored(const std::string& name, const std::string& extension = "") {
  std::string bytes = Gbk(name);
  bytes.resize(8, ' ');
  bytes += Gbk(extension);
  bytes.resize(11, ' ');
  return bytes;
}

// A folder's short names, each entry named in turn.
struct TFolder {
  std::set<TShortName> names;
  TNaming Add(const std::string& utf8Name) {
    TNaming naming = NameEntry(utf8Name, [this](const TShortName& n) { return names.count(n) != 0; });
    if (naming.Error.empty()) names.insert(naming.ShortName);
    return naming;
  }
};

struct TCase {
  std::string name;
  std::vector<TShortName> taken;
  TShortName shortName;
  bool needsLongName;
};

TEST(ShortNames, BasisAndTailsAsWindowsMakesThem) {
  const TCase cases[] = {
      {"Program Files", {}, Stored("PROGRA~1"), true},
      {"Program Files", {Stored("PROGRA~1")}, Stored("PROGRA~2"), true},
      // The extension follows the last dot; the other dots go.
      {"a.b.c", {}, Stored("AB~1", "C"), true},
      {"My Doc.txt", {}, Stored("MYDOC~1", "TXT"), true},
      {"a+b,c;d=e[f]g.txt", {}, Stored("A_B_C_~1", "TXT"), true},
      {"a😀b.txt", {}, Stored("A_B~1", "TXT"), true},  // a character GBK has not
      {".profile", {}, Stored("PROFIL~1"), true},
      {".bashrc.", {}, Stored("BASHRC~1"), true},
      {"report.html", {}, Stored("REPORT~1", "HTM"), true},
      // Fits 8.3 but for case: the basis alone, with long entries.
      {"readme.txt", {}, Stored("README", "TXT"), true},
      {"ReadMe.Txt", {Stored("README", "TXT")}, Stored("README~1", "TXT"), true},
      {"README.TXT", {}, Stored("README", "TXT"), false},
      {"README.TXT. .", {}, Stored("README", "TXT"), false},
      {"A~1", {}, Stored("A~1"), false},
      // GBK names keep their double-byte characters, and never lose half of one.
      {"中文.TXT", {}, Stored("中文", "TXT"), false},
      {"中文.txt", {}, Stored("中文", "TXT"), true},
      // Letters beyond ASCII upper case as Windows makes them, where GBK has the capital.
      {"αβ.txt", {}, Stored("ΑΒ", "TXT"), true},
      {"абв.txt", {}, Stored("АБВ", "TXT"), true},
      {"ｆｕｌｌ.txt", {}, Stored("ＦＵＬＬ", "TXT"), true},
      {"ΑΒ.TXT", {}, Stored("ΑΒ", "TXT"), false},
      {"中文文件名.txt", {}, Stored("中文文~1", "TXT"), true},
      {"中文A文件.txt", {}, Stored("中文A~1", "TXT"), true},
      {"说明.文本", {}, Stored("说明~1", "文"), true},
      {"ABCDEFG中.TXT", {}, Stored("ABCDEF~1", "TXT"), true},
      {"妃.TXT", {}, "\x05" + Stored("妃", "TXT").substr(1), false},  // 妃 is E5 FA
      {"妃子笑的故事.txt", {}, "\x05" + Stored("妃子笑~1", "TXT").substr(1), true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TNaming naming = NameEntry(c.name, [&c](const TShortName& n) {
      return std::find(c.taken.begin(), c.taken.end(), n) != c.taken.end();
    });
    EXPECT_EQ(naming.Error, "");
    EXPECT_EQ(naming.ShortName, c.shortName);
    EXPECT_EQ(naming.NeedsLongName, c.needsLongName);
  }
}

TEST(ShortNames, TheLongNameLosesTrailingDotsAndBlanksOnly) {
  EXPECT_EQ(NameEntry(" name. . ", [](const TShortName&) { return false; }).LongName, u" name");
  EXPECT_EQ(NameEntry("中文😀.txt", [](const TShortName&) { return false; }).LongName, u"中文😀.txt");
}

TEST(ShortNames, NamesDifferingLateGetDistinctTails) {
  TFolder folder;
  EXPECT_EQ(folder.Add("Annual report 2019.doc").ShortName, Stored("ANNUAL~1", "DOC"));
  EXPECT_EQ(folder.Add("Annual xeport 2019.doc").ShortName, Stored("ANNUAL~2", "DOC"));  // the 7th of the basis
  EXPECT_EQ(folder.Add("Annual report 2020.doc").ShortName, Stored("ANNUAL~3", "DOC"));
}

// The first four take "~1" to "~4"; then the first two bytes of the basis, four hex digits of the
// long name's hash and "~1". The digits were worked out from the hash's public description.
TEST(ShortNames, TenNamesWithTheSameStartTakeTailsThenHashedForms) {
  TFolder folder;
  const std::vector<std::string> expected = {"LONGFI~1", "LONGFI~2", "LONGFI~3", "LONGFI~4", "LO130C~1",
                                             "LO3E64~1", "LO7893~1", "LO930C~1", "LOC138~1", "LOC379~1"};
  for (size_t i = 0; i < expected.size(); ++i) {
    const TNaming naming = folder.Add("Long file name " + std::to_string(i + 1) + ".txt");
    EXPECT_EQ(naming.ShortName, Stored(expected[i], "TXT")) << i + 1;
  }
  EXPECT_EQ(folder.names.size(), expected.size());
  // A hashed form already taken moves on to the next tail.
  folder.names.erase(Stored("LO130C~1", "TXT"));
  folder.names.insert(Stored("LO130C~2", "TXT"));
  folder.names.erase(Stored("LONGFI~1", "TXT"));
  EXPECT_EQ(folder.Add("Long file name 5.txt").ShortName, Stored("LONGFI~1", "TXT"));
  EXPECT_EQ(folder.Add("Long file name 5.txt").ShortName, Stored("LO130C~1", "TXT"));
  EXPECT_EQ(folder.Add("Long file name 5.txt").ShortName, Stored("LO130C~3", "TXT"));
}

TEST(ShortNames, NamesNoFatCanHoldAreErrors) {
  const std::string refused[] = {
      "", ".", "..", "...", "   ", " . ", "a:b", "a*b", "a?b", "a<b", "a>b", "a|b", "a\"b", "a/b", "a\\b",
      std::string("a\x01" "b"), std::string("a\0b", 3), "bad\xFF" "utf8", "\xED\xA0\x80",  // a surrogate in UTF-8
      std::string(256, 'a'), [] {
        std::string emoji;
        for (int i = 0; i < 128; ++i) emoji += "😀";  // 256 UTF-16 units
        return emoji;
      }()};
  for (const std::string& name : refused) {
    SCOPED_TRACE(name);
    const TNaming naming = NameEntry(name, [](const TShortName&) { return false; });
    EXPECT_NE(naming.Error, "");
  }
  EXPECT_EQ(NameEntry(std::string(255, 'a'), [](const TShortName&) { return false; }).Error, "");
  // An exact 8.3 name already in the folder cannot be given another short name.
  EXPECT_NE(NameEntry("README.TXT", [](const TShortName& n) { return n == Stored("README", "TXT"); }).Error, "");
}

// Rotate right by one, add the next byte, in 8 bits: for "README  TXT" by hand, R=52, 29+45=6E,
// 37+41=78, 3C+44=80, 40+4D=8D, C6+45=0B, 85+20=A5, D2+20=F2, 79+54=CD, E6+58=3E, 1F+54=73.
TEST(ShortNames, LongNameChecksumRotatesRightAndAdds) {
  EXPECT_EQ(LongNameChecksum("README  TXT"), 0x73);
}

TEST(VolumeLabels, UpperCaseGbkElevenBytesAtMost) {
  struct TLabel {
    std::string given;
    std::string stored;  // empty: no label, or refused
    bool valid;
  };
  const TLabel labels[] = {
      {"my disk", "MY DISK    ", true},
      {"  Disk 1  ", "DISK 1     ", true},
      {"中文卷标", Gbk("中文卷标") + "   ", true},
      {"ELEVEN CHAR", "ELEVEN CHAR", true},
      {"", "", true},
      {"   ", "", true},
      {"TWELVE CHARS", "", false},
      {"中文卷标名字", "", false},  // 12 bytes
      {"a.b", "", false},
      {"a+b", "", false},
      {"a:b", "", false},
      {"tab\there", "", false},
      {"😀", "", false},
  };
  for (const TLabel& label : labels) {
    SCOPED_TRACE(label.given);
    std::string stored = "untouched";
    const std::string error = CheckVolumeLabel(label.given, stored);
    EXPECT_EQ(error.empty(), label.valid) << error;
    EXPECT_EQ(stored, label.stored);
  }
}

}  // namespace
}  // namespace dravik
