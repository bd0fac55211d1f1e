// The listing: stamp text, line text and the order of the lines, byte for byte in GBK.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "fixtures/Fat12Builder.h"

namespace dravik {
namespace {

using fixtures::DosStamp;
using fixtures::TEntry;
using fixtures::TFat12Builder;
using testing::Gbk;
using testing::TScratchDir;

// The cases show that each field is printed as its raw number, with no zero padding and no range
// check. Stamp 0 gives 1980 with month and day 0. With every bit set, the fields give year 1980 +
// 127 = 2107, month 15, day 31, hour 31 and minute 63. The second is 62 because seconds are stored
// in two-second units (31 × 2).
TEST(DateTimeText, WritesEveryPartWithoutPadding) {
  struct Case {
    uint32_t stamp;
    const char* text;
  } cases[] = {
      {DosStamp(2005, 7, 12, 9, 5, 0), "2005年7月12日 9:5:0"},
      {0, "1980年0月0日 0:0:0"},
      {DosStamp(1980, 0, 0, 8, 3, 4), "1980年0月0日 8:3:4"},
      {0xFE000000u, "2107年0月0日 0:0:0"},
      {0xFFFFFFFFu, "2107年15月31日 31:63:62"},
  };
  TFloppyImg image;
  // Streaming the case's text names the failing stamp in the message, since the loop alone would
  // not show which one broke.
  for (const Case& c : cases) EXPECT_EQ(image.DateTimeText(image.SplitFatDateTime(c.stamp)), Gbk(c.text)) << c.text;
}

class ListingTest : public ::testing::Test {
 protected:
  // Loads the built disk through the scratch folder, lists from the root, and returns every line
  // the capture collected, in order. The load must report LoadedRaw, or the lines belong to an
  // image that did not load as expected.
  std::vector<std::string> List(const TFat12Builder& disk) {
    TFloppyImg image;
    testing::TCapture log(image);
    EXPECT_EQ(testing::LoadBuilt(image, disk, dir_), LoadedRaw);
    image.ListTree(image.Root.get());
    return log.lines;
  }
  // Short names are given in their padded 11-character form, eight for the name and three for the
  // extension. Entries made without a stamp get the same stamp used in the expected lines.
  static TEntry Entry(const char* shortName, uint8_t attr, uint32_t stamp = DosStamp(2005, 7, 12, 9, 5, 0)) {
    TEntry e;
    e.shortName = shortName;
    e.attr = attr;
    e.writeStamp = stamp;
    return e;
  }
  TScratchDir dir_;
};

// The root comes first with an empty path. Folders show <DIR> and their slot count run straight
// into the stamp: SUB, built with 2 clusters, shows 32 (16 slots per cluster). Attribute bits give
// letters, so 0x27 shows ARHS, 0x21 shows AR and 0x00 shows none.
TEST_F(ListingTest, WritesAttributesSizeStampAndPath) {
  TFat12Builder disk;
  const int root = TFat12Builder::RootDir;
  disk.AddFile(root, Entry("README  TXT", 0x20), std::string(1234, 'r'));
  disk.AddFile(root, Entry("IO      SYS", 0x27, DosStamp(1994, 5, 31, 6, 22, 0)), "io");
  // An entry with attribute 0 and stamp 0 checks the line with no letters and the zero date.
  disk.AddEntry(root, Entry("PLAIN      ", 0x00, 0));
  const int sub = disk.AddDir(root, Entry("SUB        ", 0x10), 2);
  disk.AddFile(sub, Entry("NOTE    TXT", 0x21), "n");
  EXPECT_EQ(List(disk), (std::vector<std::string>{
                            Gbk("           <DIR>    2241980年0月0日 0:0:0  "),
                            Gbk("   A     1234  2005年7月12日 9:5:0  \\README.TXT"),
                            Gbk("   ARHS  2  1994年5月31日 6:22:0  \\IO.SYS"),
                            Gbk("         0  1980年0月0日 0:0:0  \\PLAIN"),
                            Gbk("           <DIR>    322005年7月12日 9:5:0  \\SUB"),
                            Gbk("   AR    1  2005年7月12日 9:5:0  \\SUB\\NOTE.TXT"),
                        }));
}

// The root's own entries are listed first, in stored order. Then come the subfolders' contents,
// with the later subfolder C before the earlier A, while each folder's files keep their order.
TEST_F(ListingTest, ListsSiblingsBeforeChildrenAndTheLastSubfolderFirst) {
  TFat12Builder disk;
  const int root = TFat12Builder::RootDir;
  const int a = disk.AddDir(root, Entry("A          ", 0x10));
  disk.AddFile(root, Entry("B          ", 0x20), "b");
  const int c = disk.AddDir(root, Entry("C          ", 0x10));
  disk.AddFile(c, Entry("C1         ", 0x20), "c");
  disk.AddFile(a, Entry("A1         ", 0x20), "a");
  disk.AddFile(a, Entry("A2         ", 0x20), "a");
  std::vector<std::string> paths;
  // The path is the text after the last double space, so the root's line yields an empty string.
  for (const std::string& line : List(disk)) paths.push_back(line.substr(line.rfind("  ") + 2));
  EXPECT_EQ(paths, (std::vector<std::string>{"", "\\A", "\\B", "\\C", "\\C\\C1", "\\A\\A1", "\\A\\A2"}));
}

// The long name holds escape, CR, LF, tab and DEL. Each shows as \x plus two hex digits, so the
// listing keeps one line per entry even when a name imitates a listing line.
TEST_F(ListingTest, ControlCharactersOfANameAreShownVisibly) {
  TFat12Builder disk;
  const int root = TFat12Builder::RootDir;
  TEntry forged = Entry("FORGED~1TXT", 0x20);
  forged.longName = u"a\x1B[2Jb\r\n   A     1  2005\t\x7F.txt";
  disk.AddFile(root, forged, "x");
  const std::vector<std::string> lines = List(disk);
  // Two lines are expected: the root and the one file.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], Gbk("   A     1  2005年7月12日 9:5:0  \\a\\x1B[2Jb\\x0D\\x0A   A     1  2005\\x09\\x7F.txt"));
}

// A root with no entries still lists its own line, while a null root lists nothing at all.
TEST_F(ListingTest, AnEmptyRootListsOnlyItself) {
  EXPECT_EQ(List(TFat12Builder()).size(), 1u);
  TFloppyImg image;
  testing::TCapture log(image);
  image.ListTree(nullptr);
  EXPECT_TRUE(log.lines.empty());
}

}  // namespace
}  // namespace dravik
