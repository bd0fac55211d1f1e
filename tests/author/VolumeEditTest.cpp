// Files and folders added, made, deleted, moved and renamed, attributes and labels changed in a
// volume, then read back by fsck.fat, mtools and our own loader; and a table of refused changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "author/AuthorTestSupport.h"
#include "author/ShortNames.h"
#include "author/VolumeEdit.h"
#include "fat/DirEntry.h"
#include "fat/DirTreeNode.h"
#include "fat/FatChain.h"

namespace dravik {
namespace {

using fixtures::DosStamp;
using testing::FileSource;
using testing::FolderSource;
using testing::TListed;
using testing::TScratchDir;

// The filler repeats every 23 bytes, starting at `seed`. For example, Bytes(3, 'a') is "abc", and
// byte 23 wraps back to 'a'. Because 23 does not divide a sector or a cluster, a sector or cluster
// written in the wrong place reads as a mismatch.
std::string Bytes(size_t size, char seed) {
  std::string text(size, ' ');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(seed + i % 23);
  return text;
}

class VolumeEditTest : public ::testing::Test {
 protected:
  // MTOOLS_SKIP_CHECK tells mtools to skip its geometry sanity checks on the images these tests
  // write.
  void SetUp() override { testing::SetEnvironment("MTOOLS_SKIP_CHECK", "1"); }

  // Saves the volume and checks it with fsck.fat; the path of the saved image.
  std::string SaveChecked(const TVolume& volume) {
    // The file is written into dir_. The path is returned even when fsck finds problems: EXPECT
    // reports them and the test goes on.
    const std::string path = testing::SaveVolume(volume, dir_);
    if (testing::HaveOracles()) {
      EXPECT_EQ(testing::FsckProblems(path), "");
    }
    return path;
  }

  // Each test gets a new fixture, so each test has its own scratch directory.
  TScratchDir dir_;
};

TEST_F(VolumeEditTest, AddedTreeReadsBackThroughFsckMtoolsAndOurLoader) {
  // This image carries the label "ADDED", which is a root entry but not a file.
  TVolume volume = testing::BlankVolume(1440, "ADDED");
  std::vector<TSourceEntry> many;
  // 40 long names fill a one-sector folder (16 slots) several times over: it grows by clusters.
  for (int i = 0; i < 40; ++i)
    many.push_back(FileSource("Report number " + std::to_string(i) + ".text", Bytes(100 + i, 'a')));
  // Nested Folder already holds a file, and a second file is added to it afterwards by path.
  TSourceEntry nested = FolderSource("Nested Folder", {FileSource("deep.bin", Bytes(1025, 'q'))});
  many.push_back(std::move(nested));
  const TSourceEntry tree = FolderSource("Docs", std::move(many));
  // The root is given in three spellings across these calls: "", "\\" and "/". Each of them must
  // work.
  ASSERT_EQ(AddSource(volume, "", tree, false), "");
  ASSERT_EQ(AddSource(volume, "\\", FileSource("README.TXT", Bytes(512, 'r')), false), "");
  ASSERT_EQ(AddSource(volume, "", FileSource("readme long name.txt", ""), false), "");
  ASSERT_EQ(AddSource(volume, "/", FileSource("中文文件名.txt", Bytes(513, 'c')), false), "");
  // Forward slashes separate folders, and later.txt goes into a folder written by the tree above.
  ASSERT_EQ(AddSource(volume, "Docs/Nested Folder", FileSource("later.txt", "x"), false), "");

  const std::string path = SaveChecked(volume);
  const auto loaded = testing::LoadedTree(path);
  // The count is 47: 40 reports, deep.bin, later.txt, README.TXT, the empty long-named file and
  // the Chinese one make 45 files, plus Docs and Nested Folder.
  EXPECT_EQ(loaded.size(), 47u);
  EXPECT_EQ(loaded.at("README.TXT").size, 512);
  EXPECT_EQ(loaded.at("readme long name.txt").size, 0);
  // An empty file gets no cluster, so its first cluster is 0.
  EXPECT_EQ(loaded.at("readme long name.txt").firstCluster, 0);
  EXPECT_EQ(loaded.at("中文文件名.txt").size, 513);
  EXPECT_TRUE(loaded.at("Docs").folder);
  // The last report has 100 + 39 = 139 bytes.
  EXPECT_EQ(loaded.at("Docs/Report number 39.text").size, 139);
  EXPECT_EQ(loaded.at("Docs/Nested Folder/deep.bin").size, 1025);
  EXPECT_EQ(loaded.at("Docs/Nested Folder/later.txt").size, 1);

  // Our loader's checks above still run when the oracles are missing. Only the content checks
  // below are skipped.
  if (!testing::HaveOracles()) GTEST_SKIP() << "mtools and dosfstools are needed (test.sh installs them)";
  const auto files = testing::MtoolsFiles(path, dir_);
  EXPECT_EQ(files.at("README.TXT"), Bytes(512, 'r'));
  EXPECT_EQ(files.at("readme long name.txt"), "");
  EXPECT_EQ(files.at("中文文件名.txt"), Bytes(513, 'c'));
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(files.at("Docs/Report number " + std::to_string(i) + ".text"), Bytes(100 + i, 'a'));
  EXPECT_EQ(files.at("Docs/Nested Folder/deep.bin"), Bytes(1025, 'q'));
  EXPECT_EQ(files.size(), 47u);  // 45 files and 2 folders; the label is no file
}

// With 720 KiB, a cluster is 1024 bytes. ONE.BIN has 1500 bytes and takes clusters 2 and 3, so
// TWO.BIN starts at 4.
TEST_F(VolumeEditTest, FilesTakeContiguousClustersInAscendingOrderWithSlackZeroed) {
  TVolume volume = testing::BlankVolume(720);  // two sectors a cluster
  // A stale pattern where the data will go: the slack after a file's end must not keep it.
  std::memset(volume.Bytes.data() + volume.DataOffset, 0xAB, volume.ClusterBytes * 8);
  ASSERT_EQ(AddSource(volume, "", FileSource("ONE.BIN", Bytes(1500, 'x')), false), "");
  ASSERT_EQ(AddSource(volume, "", FileSource("TWO.BIN", Bytes(10, 'y')), false), "");
  const auto loaded = testing::LoadedTree(testing::SaveVolume(volume, dir_));
  EXPECT_EQ(loaded.at("ONE.BIN").firstCluster, 2);
  // The chain is 2 then 3, and cluster 3 ends it.
  EXPECT_EQ(FatEntry(volume, 2), 3);
  EXPECT_EQ(FatEntry(volume, 3), EndOfChain);
  EXPECT_EQ(loaded.at("TWO.BIN").firstCluster, 4);
  // Cluster 2 is the first in the data area, so ONE.BIN's slack starts 1500 bytes past DataOffset.
  // It runs for 2 × 1024 − 1500 = 548 bytes.
  const uint8_t* slack = volume.Bytes.data() + volume.DataOffset + 1500;
  EXPECT_EQ(static_cast<size_t>(std::count(slack, slack + 2 * volume.ClusterBytes - 1500, 0)),
            2 * volume.ClusterBytes - 1500);
  // Both FAT copies alike.
  const size_t fatBytes = volume.Boot.SectorsPerFat * SectorBytes;
  EXPECT_EQ(
      std::memcmp(volume.Bytes.data() + volume.FatOffset, volume.Bytes.data() + volume.FatOffset + fatBytes, fatBytes),
      0);
}

TEST_F(VolumeEditTest, EntriesKeepTheSourcesStampsAndAttributes) {
  TVolume volume = testing::BlankVolume(1440);
  TSourceEntry full = FileSource("full.txt", "a", DosStamp(2001, 2, 3, 4, 5, 6));
  full.CreateStamp = DosStamp(1999, 12, 31, 23, 59, 58);
  full.CreateFine = 150;
  // An access date holds only the date half of a stamp, which is its upper 16 bits.
  full.AccessDate = static_cast<uint16_t>(DosStamp(2002, 3, 4, 0, 0, 0) >> 16);
  full.Attr = AttrReadOnly | AttrHidden;
  const TSourceEntry bare = FileSource("bare.txt", "b", DosStamp(2010, 10, 10, 10, 10, 10));
  ASSERT_EQ(AddSource(volume, "", full, false), "");
  ASSERT_EQ(AddSource(volume, "", bare, false), "");
  ASSERT_EQ(MakeFolder(volume, "\\Made", DosStamp(2021, 6, 7, 8, 9, 10)), "");
  const auto loaded = testing::LoadedTree(SaveChecked(volume));
  EXPECT_EQ(loaded.at("full.txt").writeStamp, full.WriteStamp);
  EXPECT_EQ(loaded.at("full.txt").createStamp, full.CreateStamp);
  EXPECT_EQ(loaded.at("full.txt").accessDate, full.AccessDate);
  EXPECT_EQ(loaded.at("full.txt").attr, AttrReadOnly | AttrHidden);
  // Creation and access taken from the write stamp where the source has none; archive as given.
  EXPECT_EQ(loaded.at("bare.txt").createStamp, bare.WriteStamp);
  // Where the source gives no access date, it is the date half of the write stamp.
  EXPECT_EQ(loaded.at("bare.txt").accessDate, bare.WriteStamp >> 16);
  EXPECT_EQ(loaded.at("bare.txt").attr, AttrArchive);
  // A made folder carries the directory bit alone, with no archive bit.
  EXPECT_EQ(loaded.at("Made").attr, AttrDirectory);
  EXPECT_EQ(loaded.at("Made").writeStamp, DosStamp(2021, 6, 7, 8, 9, 10));
}

// The long-name entries come first in the root, followed by their short entry. The last piece of
// the name is stored first.
TEST_F(VolumeEditTest, LongNameRunIsWrittenAsWindowsWritesIt) {
  TVolume volume = testing::BlankVolume(1440);
  // 14 units: two entries, the second holding one unit, the terminator and 11 units of padding.
  ASSERT_EQ(AddSource(volume, "", FileSource("abcdefghijklmn", "z"), false), "");
  const uint8_t* root = volume.Bytes.data() + volume.RootOffset;
  // 0x42 is the last-piece flag 0x40 with order 2. The next entry has order 1 and no flag.
  EXPECT_EQ(root[LongEntryField::Order], 0x42);
  EXPECT_EQ(root[DirEntrySize + LongEntryField::Order], 0x01);
  EXPECT_EQ(root[LongEntryField::Attr], AttrLongName);
  // Piece 2 starts with unit 14, 'n'. Then comes the 0x0000 terminator, and the remaining 11 slots
  // are 0xFFFF.
  EXPECT_EQ(LoadLe16(root + LongNameUnitOffsets[0]), u'n');
  EXPECT_EQ(LoadLe16(root + LongNameUnitOffsets[1]), 0x0000);
  for (size_t k = 2; k < LongNameUnitsPerEntry; ++k) EXPECT_EQ(LoadLe16(root + LongNameUnitOffsets[k]), 0xFFFF);
  // Piece 1 holds units 1 to 13, so its slot 12 is unit 13, 'm'.
  EXPECT_EQ(LoadLe16(root + DirEntrySize + LongNameUnitOffsets[12]), u'm');
  const uint8_t* shortEntry = root + 2 * DirEntrySize;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(shortEntry), 11), "ABCDEF~1   ");
  // Every long entry carries the checksum of the short name it belongs to.
  EXPECT_EQ(root[LongEntryField::Checksum], LongNameChecksum("ABCDEF~1   "));
  EXPECT_EQ(root[DirEntrySize + LongEntryField::Checksum], LongNameChecksum("ABCDEF~1   "));
  // Exactly 13 units: no terminator, no padding.
  ASSERT_EQ(AddSource(volume, "", FileSource("abcdefghijklm", "z"), false), "");
  // Slots 0 to 2 belong to the first name, so this single long entry is slot 3. Its order 0x41
  // means the last piece, number 1. Its short entry is slot 4.
  EXPECT_EQ(root[3 * DirEntrySize + LongEntryField::Order], 0x41);
  EXPECT_EQ(LoadLe16(root + 3 * DirEntrySize + LongNameUnitOffsets[12]), u'm');
  EXPECT_EQ(root[4 * DirEntrySize + DirEntryField::Attr], AttrArchive);
  // A name that fits 8.3 as it is gets no long entries.
  ASSERT_EQ(AddSource(volume, "", FileSource("PLAIN.TXT", "z"), false), "");
  // PLAIN.TXT fits 8.3, so it takes slot 5 directly, with the name and extension padded to 8 and
  // 3.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(root + 5 * DirEntrySize), 11), "PLAIN   TXT");
  // The image is saved only so that fsck checks it.
  SaveChecked(volume);
}

TEST_F(VolumeEditTest, NewFolderHasDotEntriesAndTheRestOfItsClusterZeroed) {
  TVolume volume = testing::BlankVolume(720);
  // 0x5A is written over the first four clusters, where both new folders will go.
  std::memset(volume.Bytes.data() + volume.DataOffset, 0x5A, volume.ClusterBytes * 4);
  ASSERT_EQ(MakeFolder(volume, "TOP", DosStamp(2020, 1, 1, 0, 0, 0)), "");
  ASSERT_EQ(MakeFolder(volume, "TOP\\SUB", DosStamp(2020, 1, 1, 0, 0, 0)), "");
  const auto loaded = testing::LoadedTree(SaveChecked(volume));
  const uint16_t top = loaded.at("TOP").firstCluster;
  const uint16_t sub = loaded.at("TOP/SUB").firstCluster;
  // Cluster n starts (n − 2) cluster lengths past DataOffset, because the data area begins at
  // cluster 2.
  const uint8_t* topData = volume.Bytes.data() + volume.DataOffset + (top - 2) * volume.ClusterBytes;
  const uint8_t* subData = volume.Bytes.data() + volume.DataOffset + (sub - 2) * volume.ClusterBytes;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(topData), 11), ".          ");
  // The "." entry points to its own folder's cluster.
  EXPECT_EQ(LoadLe16(topData + DirEntryField::FirstCluster), top);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(topData + DirEntrySize), 11), "..         ");
  EXPECT_EQ(LoadLe16(topData + DirEntrySize + DirEntryField::FirstCluster), 0);  // the root
  // SUB's ".." points to TOP's cluster.
  EXPECT_EQ(LoadLe16(subData + DirEntrySize + DirEntryField::FirstCluster), top);
  // After the two dot entries, the rest of the cluster must be zero. In a 1024-byte cluster that
  // is 1024 − 64 = 960 bytes.
  EXPECT_EQ(static_cast<size_t>(std::count(subData + 2 * DirEntrySize, subData + volume.ClusterBytes, 0)),
            volume.ClusterBytes - 2 * DirEntrySize);
}

TEST_F(VolumeEditTest, DeleteMarksTheRunAndFreesTheClusters) {
  TVolume volume = testing::BlankVolume(1440);
  // Deleting everything added must give back exactly this many free clusters.
  const uint32_t freeAtStart = FreeClusterCount(volume);
  // This 20-unit name needs two long entries and a short one, which is why three slots are checked
  // below.
  ASSERT_EQ(AddSource(volume, "", FileSource("a long file name.txt", Bytes(2000, 'd')), false), "");
  ASSERT_EQ(
      AddSource(volume, "",
                FolderSource("Folder", {FileSource("inner file.txt", Bytes(700, 'e')), FolderSource("Empty", {})}),
                false),
      "");
  EXPECT_EQ(DeleteEntry(volume, "a long file name.txt", false), "");
  const uint8_t* root = volume.Bytes.data() + volume.RootOffset;
  for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(root[slot * DirEntrySize], EntryDeleted) << slot;
  // The rest of the entry stays for recovery tools.
  EXPECT_EQ(LoadLe32(root + 2 * DirEntrySize + DirEntryField::FileSize), 2000u);

  EXPECT_NE(DeleteEntry(volume, "Folder", false).find("not empty"), std::string::npos);
  // Paths match ignoring case, and backslashes separate folders.
  EXPECT_EQ(DeleteEntry(volume, "folder\\EMPTY", false), "");
  // A recursive delete removes the folder together with inner file.txt.
  EXPECT_EQ(DeleteEntry(volume, "FOLDER", true), "");
  EXPECT_EQ(FreeClusterCount(volume), freeAtStart);
  // Our loader skips deleted entries, so the tree reads as empty.
  EXPECT_TRUE(testing::LoadedTree(SaveChecked(volume)).empty());
  // New entries go after the deleted ones while the folder has room there.
  ASSERT_EQ(AddSource(volume, "", FileSource("NEW.TXT", "n"), false), "");
  // NEW.TXT was placed after the deleted slots, so slot 0 is still marked deleted.
  EXPECT_EQ(root[0], EntryDeleted);
}

TEST_F(VolumeEditTest, MoveAndRenameKeepContentAndFixDotDot) {
  TVolume volume = testing::BlankVolume(1440);
  ASSERT_EQ(AddSource(volume, "",
                      FolderSource("Source", {FolderSource("Moved Folder", {FileSource("f.txt", "content")})}), false),
            "");
  ASSERT_EQ(MakeFolder(volume, "Target", DosStamp(2020, 1, 1, 0, 0, 0)), "");
  ASSERT_EQ(AddSource(volume, "", FileSource("readme.txt", "hello"), false), "");

  // The target names an existing folder, so the entry moves into it under its own name.
  EXPECT_EQ(MoveEntry(volume, "Source\\Moved Folder", "Target"), "");                              // into a folder
  // The target's last part does not exist, so it becomes the new name inside the folder named
  // before it.
  EXPECT_EQ(MoveEntry(volume, "readme.txt", "Target\\Moved Folder\\新名字.txt"), "");              // moved and renamed
  // The same folder with only the case changed still counts as a change, so it is accepted.
  EXPECT_EQ(MoveEntry(volume, "Target\\Moved Folder\\f.txt", "Target\\Moved Folder\\F.TXT"), "");  // case only
  EXPECT_EQ(MoveEntry(volume, "Target", "Renamed Target"), "");
  const std::string path = SaveChecked(volume);
  const auto loaded = testing::LoadedTree(path);
  EXPECT_EQ(loaded.count("Source/Moved Folder"), 0u);
  EXPECT_EQ(loaded.count("readme.txt"), 0u);
  EXPECT_EQ(loaded.at("Renamed Target/Moved Folder/新名字.txt").size, 5);
  EXPECT_EQ(loaded.at("Renamed Target/Moved Folder/F.TXT").size, 7);
  const uint16_t moved = loaded.at("Renamed Target/Moved Folder").firstCluster;
  // ".." is the second entry in the moved folder's first cluster.
  const uint8_t* dotDot = volume.Bytes.data() + volume.DataOffset + (moved - 2) * volume.ClusterBytes + DirEntrySize;
  EXPECT_EQ(LoadLe16(dotDot + DirEntryField::FirstCluster), loaded.at("Renamed Target").firstCluster);
  // The folder keeps its cluster when it moves, so the same bytes are read again, now holding 0
  // for the root.
  ASSERT_EQ(MoveEntry(volume, "Renamed Target\\Moved Folder", "\\"), "");  // into the root: ".." becomes 0
  EXPECT_EQ(LoadLe16(dotDot + DirEntryField::FirstCluster), 0);
  if (!testing::HaveOracles()) return;
  const auto files = testing::MtoolsFiles(SaveChecked(volume), dir_);
  // After the move to the root, the paths start at Moved Folder.
  EXPECT_EQ(files.at("Moved Folder/新名字.txt"), "hello");
  EXPECT_EQ(files.at("Moved Folder/F.TXT"), "content");
}

TEST_F(VolumeEditTest, AttributesAndLabelAsMtoolsReadsThem) {
  TVolume volume = testing::BlankVolume(1440);
  ASSERT_EQ(AddSource(volume, "", FileSource("FILE.TXT", "x"), false), "");
  // This sets read-only and system and clears archive, which leaves exactly the two bits checked
  // below.
  EXPECT_EQ(ChangeAttributes(volume, "file.txt", AttrReadOnly | AttrSystem, AttrArchive), "");
  // The directory bit cannot be set on a file.
  EXPECT_NE(ChangeAttributes(volume, "file.txt", AttrDirectory, 0), "");
  EXPECT_EQ(SetVolumeLabel(volume, "NEW LABEL"), "");
  std::string path = SaveChecked(volume);
  EXPECT_EQ(testing::LoadedTree(path).at("FILE.TXT").attr, AttrReadOnly | AttrSystem);
  EXPECT_EQ(std::string(volume.Boot.VolumeLabel, 11), "NEW LABEL  ");
  // Byte 43 is the label field of the FAT12/16 boot sector. The label is written there as well as
  // in the root entry.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(volume.Bytes.data() + 43), 11), "NEW LABEL  ");
  if (testing::HaveOracles()) {
    const testing::TCommandResult attrib = testing::RunCommand({"mattrib", "-i", path, "::FILE.TXT"});
    EXPECT_NE(attrib.out.find("S R"), std::string::npos) << attrib.out;
    const testing::TCommandResult label = testing::RunCommand({"mlabel", "-s", "-i", path, "::"});
    EXPECT_NE(label.out.find("NEW LABEL"), std::string::npos) << label.out;
  }
  EXPECT_EQ(SetVolumeLabel(volume, "OTHER"), "");  // the same entry takes the new label
  // An empty label removes it, and the boot sector then holds "NO NAME" padded to 11 bytes.
  EXPECT_EQ(SetVolumeLabel(volume, ""), "");
  path = SaveChecked(volume);
  EXPECT_EQ(std::string(volume.Boot.VolumeLabel, 11), "NO NAME    ");
  if (testing::HaveOracles()) {
    EXPECT_NE(testing::RunCommand({"mlabel", "-s", "-i", path, "::"}).out.find("has no label"), std::string::npos);
  }
}

// Each refused change leaves the volume byte for byte as it was.
TEST_F(VolumeEditTest, RefusedChangesLeaveTheVolumeAsItWas) {
  // Each name fits 8.3 and takes one slot, so 224 files fill the root of a 1440 KiB image.
  TVolume full = testing::BlankVolume(1440);
  for (int i = 0; i < 224; ++i)
    ASSERT_EQ(AddSource(full, "", FileSource("F" + std::to_string(i) + ".TXT", ""), false), "");
  // Ten parts of 20000 bytes come to 200000 bytes, more than a 160 KiB image holds, so adding them
  // fails partway.
  TVolume small = testing::BlankVolume(160);
  TVolume base = testing::BlankVolume(720);
  ASSERT_EQ(AddSource(base, "", FolderSource("Dir", {FileSource("inside.txt", "i"), FolderSource("Sub", {})}), false),
            "");
  ASSERT_EQ(AddSource(base, "", FileSource("A.TXT", "a"), false), "");
  // "Program Files" takes the short name PROGRA~1, and the case for "progra~1" below clashes with
  // it.
  ASSERT_EQ(AddSource(base, "", FileSource("Program Files", ""), false), "");

  std::vector<TSourceEntry> tooMuch;
  for (int i = 0; i < 10; ++i) tooMuch.push_back(FileSource("part" + std::to_string(i), Bytes(20000, 'p')));
  struct TCase {
    const char* name;
    TVolume* volume;
    std::function<std::string(TVolume&)> change;
    // This is a substring of the expected error. An empty one matches any non-empty error.
    const char* error;
  };
  const std::vector<TCase> cases = {
      {"root directory full", &full, [](TVolume& v) { return AddSource(v, "", FileSource("ONE.TXT", ""), false); },
       "root directory full"},
      {"image full half-way through a folder", &small,
       [&](TVolume& v) { return AddSource(v, "", FolderSource("Big", tooMuch), false); }, "image full"},
      {"target folder missing", &base, [](TVolume& v) { return AddSource(v, "\\Nope", FileSource("x", ""), false); },
       "no such folder"},
      {"target is a file", &base, [](TVolume& v) { return AddSource(v, "A.TXT", FileSource("x", ""), false); },
       "not a folder"},
      {"name clash", &base, [](TVolume& v) { return AddSource(v, "", FileSource("A.TXT", "new"), false); }, "already"},
      {"name clash in another case", &base,
       [](TVolume& v) { return AddSource(v, "", FileSource("a.txt", "n"), false); }, "already"},
      {"two new names differing in case", &base,
       [](TVolume& v) {
         // The two new names inside one added folder differ only in case.
         return AddSource(v, "", FolderSource("New", {FileSource("x.txt", ""), FileSource("X.TXT", "")}), false);
       },
       "only in case"},
      {"two new names that Windows keeps as one", &base,
       [](TVolume& v) {
         // A long name loses its trailing dots, so "trail." and "trail" name the same entry.
         return AddSource(v, "", FolderSource("New", {FileSource("trail", ""), FileSource("trail.", "")}), false);
       },
       "names the same entry"},
      {"two new names replacing one file", &base,
       [](TVolume& v) {
         // Even with replacing on, two new names that differ only in case are refused.
         return AddSource(v, "", FolderSource("Dir", {FileSource("inside.txt", "1"), FileSource("INSIDE.TXT", "2")}),
                          true);
       },
       "only in case"},
      {"two new names merging into one folder", &base,
       [](TVolume& v) {
         // Merging into the existing Dir does not allow two new subfolders whose names differ only
         // in case.
         return AddSource(v, "", FolderSource("Dir", {FolderSource("sub", {}), FolderSource("SUB", {})}), true);
       },
       "only in case"},
      {"file onto folder even when replacing", &base,
       [](TVolume& v) { return AddSource(v, "", FileSource("dir", ""), true); }, "folder of that name"},
      {"a long name's short name", &base,
       [](TVolume& v) { return AddSource(v, "", FileSource("progra~1", ""), false); }, "already"},
      {"no name left", &base, [](TVolume& v) { return AddSource(v, "", FileSource("...", ""), false); }, ""},
      {"mkdir over a file", &base, [](TVolume& v) { return MakeFolder(v, "a.txt", 0); }, "already"},
      {"mkdir under a missing folder", &base, [](TVolume& v) { return MakeFolder(v, "no\\new", 0); }, "no such folder"},
      {"delete a folder not empty", &base, [](TVolume& v) { return DeleteEntry(v, "Dir", false); }, "not empty"},
      {"delete the root", &base, [](TVolume& v) { return DeleteEntry(v, "\\", true); }, "root"},
      {"delete dot dot", &base, [](TVolume& v) { return DeleteEntry(v, "Dir\\..", true); }, "cannot be changed"},
      {"delete what is not there", &base, [](TVolume& v) { return DeleteEntry(v, "Dir\\none", false); },
       "not in the image"},
      {"move onto itself", &base, [](TVolume& v) { return MoveEntry(v, "Dir", "Dir"); }, "\\Dir is already in \\"},
      {"move into its own folder", &base, [](TVolume& v) { return MoveEntry(v, "Dir\\inside.txt", "Dir"); },
       "\\Dir\\inside.txt is already in \\Dir"},
      {"move below itself", &base, [](TVolume& v) { return MoveEntry(v, "Dir", "Dir\\Sub\\Deeper"); }, "into itself"},
      {"move into its own child", &base, [](TVolume& v) { return MoveEntry(v, "dir", "DIR\\SUB"); }, "into itself"},
      {"move onto a file", &base, [](TVolume& v) { return MoveEntry(v, "Dir\\inside.txt", "A.TXT"); }, "already"},
      {"move what is not there", &base, [](TVolume& v) { return MoveEntry(v, "none", "x"); }, "not in the image"},
      {"attributes of nothing", &base, [](TVolume& v) { return ChangeAttributes(v, "none", AttrHidden, 0); },
       "not in the image"},
      {"label too long", &base, [](TVolume& v) { return SetVolumeLabel(v, "TWELVE CHARS"); }, ""},
      {"label into a full root", &full, [](TVolume& v) { return SetVolumeLabel(v, "LABEL"); }, "root directory full"},
  };
  // Many cases share `base`. Comparing its bytes after each case catches a refusal that still
  // changed something before the next case runs on it.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> before = c.volume->Bytes;
    const std::string error = c.change(*c.volume);
    EXPECT_NE(error, "");
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(c.volume->Bytes == before);
  }
}

TEST_F(VolumeEditTest, ReplaceGivesTheFileNewContentUnderItsOldEntryAndMergesFolders) {
  TVolume volume = testing::BlankVolume(720);
  ASSERT_EQ(
      AddSource(volume, "",
                FolderSource("Tree", {FileSource("Keep Me.txt", "old"), FileSource("change.txt", Bytes(3000, 'o'))}),
                false),
      "");
  const uint32_t freeBefore = FreeClusterCount(volume);
  // TREE matches Tree, so the two folders merge. CHANGE.TXT replaces change.txt, and Keep Me.txt
  // is left alone.
  ASSERT_EQ(AddSource(volume, "", FolderSource("TREE", {FileSource("CHANGE.TXT", "new"), FileSource("added.txt", "+")}),
                      true),
            "");
  const auto loaded = testing::LoadedTree(SaveChecked(volume));
  // The entry keeps its old spelling, change.txt, but now has the 3 bytes of "new".
  EXPECT_EQ(loaded.at("Tree/change.txt").size, 3);  // the old entry and spelling, new content
  EXPECT_EQ(loaded.at("Tree/Keep Me.txt").size, 3);
  EXPECT_EQ(loaded.at("Tree/added.txt").size, 1);
  // Freeing the 3 clusters of 3000 bytes and taking one for each of the two small files leaves one
  // more free cluster than before.
  EXPECT_EQ(FreeClusterCount(volume), freeBefore + 3 - 1 - 1);  // 3000 bytes took 3 clusters; 2 new files 1 each
  // A name that fits 8.3 as it is has no other short name to take: it is the entry replaced.
  ASSERT_EQ(AddSource(volume, "", FileSource("PLAIN.TXT", "one"), false), "");
  // With replacing on, the same 8.3 name refers to the entry already there.
  ASSERT_EQ(AddSource(volume, "", FileSource("PLAIN.TXT", "two!"), true), "");
  EXPECT_EQ(testing::LoadedTree(SaveChecked(volume)).at("PLAIN.TXT").size, 4);
}

TEST_F(VolumeEditTest, NamesMatchIgnoringCaseBeyondAsciiAndAGbkNameOpeningWithE5) {
  TVolume volume = testing::BlankVolume(1440);
  ASSERT_EQ(AddSource(volume, "", FileSource("Ärger.txt", "a"), false), "");
  ASSERT_EQ(AddSource(volume, "", FileSource("Файл", "b"), false), "");
  ASSERT_EQ(AddSource(volume, "", FileSource("Ωmega", "c"), false), "");
  // 妃 is E5 FA in GBK: the short name's first byte is stored as 05 and must still be found.
  ASSERT_EQ(AddSource(volume, "", FileSource("妃子", "d"), false), "");
  const uint8_t* root = volume.Bytes.data() + volume.RootOffset;
  size_t slot = 0;
  while (root[slot * DirEntrySize + DirEntryField::Attr] == AttrLongName || root[slot * DirEntrySize] != EntryKanjiE5)
    ++slot;
  EXPECT_EQ(static_cast<uint8_t>(root[slot * DirEntrySize + 1]), 0xFA);
  // Each refused name differs from a stored one only in case beyond ASCII, or is the same E5-led
  // name.
  EXPECT_NE(AddSource(volume, "", FileSource("ärger.TXT", ""), false).find("already"), std::string::npos);
  EXPECT_NE(AddSource(volume, "", FileSource("файл", ""), false).find("already"), std::string::npos);
  EXPECT_NE(AddSource(volume, "", FileSource("ωMEGA", ""), false).find("already"), std::string::npos);
  EXPECT_NE(AddSource(volume, "", FileSource("妃子", ""), false).find("already"), std::string::npos);
  EXPECT_EQ(DeleteEntry(volume, "ÄRGER.TXT", false), "");
  // ΩMEGA matches the existing Ωmega, so the move is refused with that exact message.
  EXPECT_EQ(MoveEntry(volume, "ФАЙЛ", "ΩMEGA"), "\\ΩMEGA: already in the image");
  EXPECT_EQ(DeleteEntry(volume, "妃子", false), "");
  // Deleting overwrites the 05 first byte with the deleted mark, just as it would any other first
  // byte.
  EXPECT_EQ(root[slot * DirEntrySize], EntryDeleted);
  // Our loader shows only the CJK ideographs of a long name beyond Latin-1: mtools reads the rest.
  const std::string path = SaveChecked(volume);
  // The two left are Файл and Ωmega.
  EXPECT_EQ(testing::LoadedTree(path).size(), 2u);
  if (!testing::HaveOracles()) return;
  const auto files = testing::MtoolsFiles(path, dir_);
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(files.count("Ωmega"), 1u);
}

// Entries that mtools wrote (its long-name runs, its folders) are found, changed and deleted.
TEST_F(VolumeEditTest, ChangesToAnImageMtoolsWrote) {
  // This whole test depends on mtools writing the image, so it is skipped without the oracles.
  if (!testing::HaveOracles()) GTEST_SKIP() << "mtools and dosfstools are needed (test.sh installs them)";
  const std::string path = dir_ / "mtools.img";
  // mformat -C creates the image file, and -f 720 sets its size in KiB.
  ASSERT_EQ(testing::RunCommand({"mformat", "-C", "-f", "720", "-i", path, "::"}).exitCode, 0);
  ASSERT_EQ(testing::RunCommand({"mmd", "-i", path, "::/Their Folder", "::/Their Folder/Inner"}).exitCode, 0);
  const std::string local = dir_ / "A file mtools copied.text";
  testing::WriteFile(local, std::vector<uint8_t>(3000, 'm'));
  ASSERT_EQ(testing::RunCommand({"mcopy", "-i", path, local, "::/Their Folder/Inner"}).exitCode, 0);
  ASSERT_EQ(testing::RunCommand({"mcopy", "-i", path, local, "::/"}).exitCode, 0);
  TVolume volume;
  // The image mtools wrote is opened from its bytes, and it must read as undamaged before any
  // change is made.
  ASSERT_EQ(OpenVolume(testing::ReadFile(path), volume), "");
  EXPECT_EQ(FindVolumeDamage(volume), "");
  // The source path differs from the stored names in case and uses forward slashes. The entry is
  // moved and renamed in one step.
  EXPECT_EQ(MoveEntry(volume, "their folder/inner/a FILE mtools copied.TEXT", "Their Folder/Moved out.text"), "");
  EXPECT_EQ(DeleteEntry(volume, "A file mtools copied.text", false), "");
  EXPECT_EQ(AddSource(volume, "Their Folder\\Inner", FileSource("ours.txt", "ours"), false), "");
  // Inner moves to the root, together with ours.txt inside it.
  EXPECT_EQ(MoveEntry(volume, "Their Folder/Inner", "/"), "");
  const std::string changed = SaveChecked(volume);
  const auto files = testing::MtoolsFiles(changed, dir_);
  EXPECT_EQ(files.at("Their Folder/Moved out.text"), std::string(3000, 'm'));
  EXPECT_EQ(files.at("Inner/ours.txt"), "ours");
  // The four entries are Their Folder, its Moved out.text, Inner, and Inner/ours.txt.
  EXPECT_EQ(files.size(), 4u);
}

}  // namespace
}  // namespace dravik
