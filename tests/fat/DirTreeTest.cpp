// The directory tree of sound volumes: FAT entries, names (8.3 and long), node fields,
// subfolders and the entries that make no node.
#include <gtest/gtest.h>

#include <cstring>

#include "TestSupport.h"
#include "fixtures/Fat12Builder.h"

namespace dravik {
namespace {

using fixtures::DosStamp;
using fixtures::TEntry;
using fixtures::TFat12Builder;
using testing::ChildNames;
using testing::Gbk;
using testing::LoadBuilt;
using testing::TScratchDir;

// The default attr 0x20 marks a plain file. An empty long name leaves the entry known only by its
// 8.3 name.
TEntry Named(const char* shortName, std::u16string longName = u"", uint8_t attr = 0x20) {
  TEntry e;
  e.shortName = shortName;
  e.longName = std::move(longName);
  e.attr = attr;
  return e;
}

// FAT12 packs two 12-bit entries into three bytes, so cluster n starts at byte n*3/2. Even
// clusters take the low 12 bits and odd ones the high 12 bits. Cluster 5 starts at byte 7 and also
// needs byte 8, which is past this 8-byte copy, so it reads as 0xFFF, the end of a chain; cluster
// 4095 reads the same way.
TEST(FatEntry, ReadsTwelveBitEntriesAndEndsOutsideTheCopy) {
  TFloppyImg image;
  image.Fat = {0xF0, 0xFF, 0xFF, 0x03, 0x40, 0x00, 0xFF, 0x0F};
  struct Case {
    uint16_t cluster, entry;
  } cases[] = {{0, 0xFF0}, {1, 0xFFF}, {2, 0x003}, {3, 0x004}, {4, 0xFFF},
               {5, 0xFFF} /* its second byte lies beyond the copy */, {4095, 0xFFF}};
  for (const Case& c : cases) EXPECT_EQ(image.FatEntry(c.cluster), c.entry) << c.cluster;
}

// Every unit from 0x4E00 to 0x9FA5 must match the system converter in two bytes. Outside that
// range, plain ASCII included, the function returns an empty string.
TEST(UnicodeToGbk, EqualsTheSystemGbkConverterOverTheWholeRange) {
  TFloppyImg image;
  for (uint32_t unit = 0x4E00; unit <= 0x9FA5; ++unit) {
    const std::string system = testing::SystemGbk(static_cast<uint16_t>(unit));
    ASSERT_EQ(system.size(), 2u) << unit;
    ASSERT_EQ(image.UnicodeToGbk(static_cast<uint16_t>(unit)), system) << unit;
  }
  EXPECT_EQ(image.UnicodeToGbk(0x4E2D), "\xD6\xD0");
  for (uint16_t outside : {0x0041, 0x4DFF, 0x9FA6, 0xFFFF}) EXPECT_EQ(image.UnicodeToGbk(outside), "") << outside;
}

// An 8.3 name loses its blanks from both parts and gets a dot only when it has an extension. A
// long name holding any character without a GBK code, or a literal question mark, is dropped whole
// for the 8.3 name. A first byte of 0xE5 marks a deleted entry, so a real 0xE5 is stored as 0x05,
// and a long name whose GBK starts with 0xE5 must still count as live.
TEST(DirTree, NamesEntriesByLongNameElseBy83Name) {
  struct Case {
    const char* what;
    TEntry entry;
    std::string name;
  } cases[] = {
      {"inner blanks dropped", Named("MY FILE TXT"), "MYFILE.TXT"},
      {"no dot without extension", Named("FOO        "), "FOO"},
      {"case kept", Named("readme  txt"), "readme.txt"},
      {"0x05 stands for 0xE5", Named("\x05\xB0" "A     TXT"), "\xE5\xB0" "A.TXT"},
      {"ideographs and ASCII", Named("ZW~1    TXT", u"\u4E2D\u6587.txt"), "\xD6\xD0\xCE\xC4.txt"},
      {"a Latin letter in its GBK code", Named("CAFE~1     ", u"caf\u00E9"), "caf\xA8\xA6"},
      {"Chinese punctuation kept", Named("~1      DOC", u"\u62A5\u544A\uFF08\u7EC8\u7A3F\uFF09.doc"),
       Gbk("报告（终稿）.doc")},
      {"circled digits, full-width letters, degrees", Named("~2      TXT", u"\u2460\uFF26\u2103.txt"),
       Gbk("①Ｆ℃.txt")},
      {"a character GBK lacks gives the 8.3 name", Named("MIX~1      ", u"a\u3042b\uAC00c"), "MIX~1"},
      {"an emoji gives the 8.3 name", Named("SMILE~1 TXT", u"\U0001F600smile.txt"), "SMILE~1.TXT"},
      {"a question mark gives the 8.3 name", Named("Q~1        ", u"q?\u3042"), "Q~1"},
      {"long name over three entries", Named("THIRTY~1TXT", u"a name of thirty-one characters"),
       "a name of thirty-one characters"},
      {"kana in their GBK codes", Named("KANA~1  TXT", u"\u3042\u3044"), "\xA4\xA2\xA4\xA4"},
      {"a long name may start with lead byte E5", Named("ZH~1       ", u"\u54AB.c"), "\xE5\xEB.c"},
  };
  TScratchDir dir;
  // Each case builds a fresh disk holding only its own entry, so names cannot carry over between
  // cases.
  for (const Case& c : cases) {
    TFat12Builder disk;
    disk.AddEntry(TFat12Builder::RootDir, c.entry);
    TFloppyImg image;
    ASSERT_EQ(LoadBuilt(image, disk, dir), LoadedRaw);
    EXPECT_EQ(ChildNames(*image.Root), std::vector<std::string>{c.name}) << c.what;
  }
}

// Attr 0x27 sets read-only, hidden, system and archive together, so every bit must survive the
// load.
TEST(DirTree, FillsEveryFieldOfANode) {
  TScratchDir dir;
  TFat12Builder disk;
  TEntry e = Named("DATA    BIN", u"", 0x27);
  e.createFine = 99;
  e.createStamp = DosStamp(2001, 2, 3, 4, 5, 6);
  // The access field holds only a date, so the builder takes the high 16 bits of a stamp and the
  // node gives it back with a zero time.
  e.accessDate = static_cast<uint16_t>(DosStamp(2002, 3, 4, 0, 0, 0) >> 16);
  e.writeStamp = DosStamp(2003, 4, 5, 6, 7, 8);
  disk.AddFile(TFat12Builder::RootDir, e, std::string(1000, 'x'));
  TFloppyImg image;
  ASSERT_EQ(LoadBuilt(image, disk, dir), LoadedRaw);
  const TDirTreeNode& n = *image.Root->FirstChild;
  EXPECT_EQ(n.Parent, image.Root.get());
  EXPECT_EQ(n.Attr, 0x27);
  EXPECT_EQ(n.Size, 1000);
  EXPECT_EQ(n.CreateFine, 99);
  EXPECT_EQ(n.CreateStamp, DosStamp(2001, 2, 3, 4, 5, 6));
  EXPECT_EQ(n.AccessStamp, DosStamp(2002, 3, 4, 0, 0, 0));
  EXPECT_EQ(n.WriteStamp, DosStamp(2003, 4, 5, 6, 7, 8));
  // On a fresh disk the first file takes cluster 2, the first data cluster.
  EXPECT_EQ(n.FirstCluster, 2);
  EXPECT_EQ(n.FirstChild, nullptr);
}

// A volume label, a deleted entry, an all-blank name, and everything after a zero slot make no
// node.
TEST(DirTree, LeavesOutLabelsDeletedEntriesAndEverythingAfterTheEnd) {
  TScratchDir dir;
  TFat12Builder disk;
  const int root = TFat12Builder::RootDir;
  disk.AddEntry(root, Named("VOLUME     ", u"", 0x08));
  disk.AddEntry(root, Named("KEEP1   TXT"));
  TEntry deleted = Named("GONE    TXT", u"A deleted long name.txt");
  deleted.deleted = true;
  disk.AddEntry(root, deleted);
  disk.AddEntry(root, Named("           "));  // all blanks: no name
  // The rest of a run whose opening entry was lost, then its 8.3 entry.
  std::vector<fixtures::TSlot> run = TFat12Builder::EntrySlots(Named("ORPHAN  TXT", u"an orphaned long name here"));
  // Skipping slot 0 drops the run's opening entry, so the remaining long-name pieces are ignored
  // and the 8.3 entry after them names the file.
  for (size_t i = 1; i < run.size(); ++i) disk.AddSlot(root, run[i]);
  disk.AddEntry(root, Named("KEEP2   TXT", u"Keep two.txt"));
  disk.AddSlot(root, fixtures::TSlot{});  // the end of the directory
  disk.AddEntry(root, Named("AFTER   TXT"));
  TFloppyImg image;
  ASSERT_EQ(LoadBuilt(image, disk, dir), LoadedRaw);
  EXPECT_EQ(ChildNames(*image.Root), (std::vector<std::string>{"KEEP1.TXT", "ORPHAN.TXT", "Keep two.txt"}));
}

// With one 512-byte sector per cluster a cluster holds 16 slots. Folder A holds 25 files plus its
// dot entries, so it fills both of its clusters.
TEST(DirTree, ReadsSubfoldersOfSeveralClustersInDirectoryOrder) {
  TScratchDir dir;
  TFat12Builder disk;
  const int root = TFat12Builder::RootDir;
  const int a = disk.AddDir(root, Named("A          "), 2);
  disk.AddFile(root, Named("B       TXT"), "b");
  const int c = disk.AddDir(root, Named("C          "));
  disk.AddDir(root, Named("D          "));  // only its dot entries
  TEntry noCluster = Named("E          ", u"", 0x10);
  disk.AddEntry(root, noCluster);
  std::vector<std::string> many;
  for (int i = 0; i < 25; ++i) {
    char name[12];
    std::snprintf(name, sizeof name, "F%02d     TXT", i);
    disk.AddFile(a, Named(name), "f");
    many.push_back(std::string("F") + (i < 10 ? "0" : "") + std::to_string(i) + ".TXT");
  }
  disk.AddFile(c, Named("C1      TXT"), "c");
  TFloppyImg image;
  ASSERT_EQ(LoadBuilt(image, disk, dir), LoadedRaw);
  EXPECT_EQ(ChildNames(*image.Root), (std::vector<std::string>{"A", "B.TXT", "C", "D", "E"}));
  const TDirTreeNode& nodeA = *image.Root->FirstChild;
  EXPECT_EQ(nodeA.Size, 32) << "two clusters of 16 slots";
  EXPECT_EQ(ChildNames(nodeA), many);
  EXPECT_EQ(nodeA.FirstChild->Parent, &nodeA);
  const TDirTreeNode& nodeD = *nodeA.NextSibling->NextSibling->NextSibling;
  // D's dot entries make no children, yet its one cluster still counts 16 slots.
  EXPECT_EQ(nodeD.Size, 16);
  EXPECT_EQ(nodeD.FirstChild, nullptr);
  EXPECT_EQ(nodeD.NextSibling->Size, 0) << "a folder at cluster 0 has no slots";
}

// 16 sectors give 8 KiB clusters of 256 slots. BIG's two clusters, 512 slots, hold 300 entries
// plus its dot entries.
TEST(DirTree, ReadsFoldersOfMoreThan255SlotsAndLargeClusters) {
  TScratchDir dir;
  fixtures::TGeometry g;
  g.sectorsPerCluster = 16;  // 8 KiB clusters: 256 slots, more than an 8-bit count holds
  g.totalSectors = 2880;
  TFat12Builder disk(g);
  const int big = disk.AddDir(TFat12Builder::RootDir, Named("BIG        "), 2);
  for (int i = 0; i < 300; ++i) {
    char name[12];
    std::snprintf(name, sizeof name, "N%03d    TXT", i);
    disk.AddEntry(big, Named(name));
  }
  TFloppyImg image;
  ASSERT_EQ(LoadBuilt(image, disk, dir), LoadedRaw);
  EXPECT_EQ(image.Root->FirstChild->Size, 512);
  EXPECT_EQ(ChildNames(*image.Root->FirstChild).size(), 300u);
}

}  // namespace
}  // namespace dravik
