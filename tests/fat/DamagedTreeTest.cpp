// The directory tree of damaged volumes: loops in chains and folders, cross-links, FAT entries
// outside the copy, clusters beyond the file, runs that overrun a folder, very deep trees.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "TestSupport.h"
#include "fat/Listing.h"
#include "fixtures/Fat12Builder.h"

namespace dravik {
namespace {

using fixtures::TEntry;
using fixtures::TFat12Builder;
using testing::ChildNames;
using testing::LoadBuilt;
using testing::TScratchDir;

TEntry Folder(const char* shortName, uint16_t cluster = 0) {
  TEntry e;
  e.shortName = shortName;
  e.attr = 0x10;
  e.firstCluster = cluster;
  return e;
}

size_t CountNodes(const TDirTreeNode* root) {
  size_t count = 0;
  ForEachInListOrder(root, [&count](const TDirTreeNode&) { ++count; });
  return count;
}

TEST(DamagedTree, ALoopingChainEndsAtTheFirstRepeatedCluster) {
  TScratchDir dir;
  TFat12Builder disk;
  const int sub = disk.AddDir(TFat12Builder::RootDir, Folder("SUB        "), 2);
  disk.SetFat(static_cast<uint16_t>(disk.DirCluster(sub) + 1), disk.DirCluster(sub));  // back to the start
  disk.AddEntry(sub, Folder("INNER      "));
  TFloppyImg image;
  ASSERT_EQ(LoadBuilt(image, disk, dir), LoadedRaw);
  EXPECT_EQ(image.Root->FirstChild->Size, 32);
  EXPECT_EQ(ChildNames(*image.Root->FirstChild), std::vector<std::string>{"INNER"});
}

TEST(DamagedTree, AFolderThatLeadsBackToItselfOrAnAncestorGetsNoChildren) {
  TScratchDir dir;
  TFat12Builder disk;
  const int outer = disk.AddDir(TFat12Builder::RootDir, Folder("OUTER      "));
  const int inner = disk.AddDir(outer, Folder("INNER      "));
  disk.AddEntry(inner, Folder("SELF       ", disk.DirCluster(inner)));
  disk.AddEntry(inner, Folder("UP         ", disk.DirCluster(outer)));
  TFloppyImg image;
  ASSERT_EQ(LoadBuilt(image, disk, dir), LoadedRaw);
  const TDirTreeNode& innerNode = *image.Root->FirstChild->FirstChild;
  EXPECT_EQ(ChildNames(innerNode), (std::vector<std::string>{"SELF", "UP"}));
  EXPECT_EQ(innerNode.FirstChild->FirstChild, nullptr);
  EXPECT_EQ(innerNode.FirstChild->Size, 0);
  EXPECT_EQ(innerNode.FirstChild->NextSibling->FirstChild, nullptr);
}

TEST(DamagedTree, CrossLinkedFoldersCannotMultiplyTheTree) {
  // Ten levels of one folder each holding fifteen entries that all point at the next level's
  // cluster: read naively that is 15^10 nodes.
  TScratchDir dir;
  TFat12Builder disk;
  std::vector<uint16_t> level(11);
  for (uint16_t& c : level) c = disk.AllocateChain(1);
  // Each level's cluster is written by hand: the builder's own folders start with dot entries.
  for (int l = 0; l < 10; ++l) {
    std::string bytes;
    for (int i = 0; i < 15; ++i) {
      char name[12];
      std::snprintf(name, sizeof name, "L%dE%02d      ", l, i);
      fixtures::TSlot slot = TFat12Builder::EntrySlots(Folder(name, level[static_cast<size_t>(l + 1)])).back();
      bytes.append(reinterpret_cast<const char*>(slot.data()), 32);
    }
    disk.WriteCluster(level[static_cast<size_t>(l)], bytes);
  }
  disk.AddEntry(TFat12Builder::RootDir, Folder("TOP        ", level[0]));
  TFloppyImg image;
  ASSERT_EQ(LoadBuilt(image, disk, dir), LoadedRaw);
  EXPECT_EQ(CountNodes(image.Root.get()), 1u + 1u + 15u * 10u);
}

TEST(DamagedTree, FatEntriesOutsideTheCopyAndClustersBeyondTheFileEndTheRead) {
  TScratchDir dir;
  fixtures::TGeometry g;
  g.sectorsPerFat = 1;  // a FAT of 341 entries for a disk of 2847 clusters
  TFat12Builder disk(g);
  disk.AddEntry(TFat12Builder::RootDir, Folder("FAR        ", 2000));   // entry beyond the FAT copy
  disk.AddEntry(TFat12Builder::RootDir, Folder("BEYOND     ", 4000));  // cluster beyond the image
  const int sub = disk.AddDir(TFat12Builder::RootDir, Folder("SUB        "));
  disk.SetFat(disk.DirCluster(sub), 3000);  // second cluster of SUB lies beyond the file
  disk.AddEntry(sub, Folder("X          "));
  TFloppyImg image;
  ASSERT_EQ(LoadBuilt(image, disk, dir), LoadedRaw);
  const TDirTreeNode* far = image.Root->FirstChild.get();
  EXPECT_EQ(far->Size, 16) << "one cluster, then the chain ends";
  EXPECT_EQ(far->NextSibling->Size, 16);
  EXPECT_EQ(far->NextSibling->FirstChild, nullptr) << "zeros beyond the file";
  const TDirTreeNode* subNode = far->NextSibling->NextSibling.get();
  EXPECT_EQ(subNode->Size, 32);
  EXPECT_EQ(ChildNames(*subNode), std::vector<std::string>{"X"});
}

TEST(DamagedTree, ALongNameRunThatOverrunsTheFolderEndsIt) {
  TScratchDir dir;
  fixtures::TGeometry g;
  g.rootEntries = 16;
  TFat12Builder disk(g);
  TEntry first;
  first.shortName = "FIRST   TXT";
  disk.AddEntry(TFat12Builder::RootDir, first);
  for (int i = 0; i < 14; ++i) disk.AddSlot(TFat12Builder::RootDir, fixtures::TSlot{{0x20, 'X'}});
  fixtures::TSlot opening{};
  opening[0] = 0x54;  // a run of 20 entries in the last slot
  opening[11] = 0x0F;
  disk.AddSlot(TFat12Builder::RootDir, opening);
  std::vector<uint8_t> bytes = disk.Build();
  // Stray long-name entries up to the very last slot of a second image.
  TFloppyImg image;
  testing::WriteFile(dir / "run.img", bytes);
  ASSERT_EQ(image.LoadImage(dir / "run.img"), LoadedRaw);
  EXPECT_EQ(ChildNames(*image.Root).front(), "FIRST.TXT");
  EXPECT_EQ(ChildNames(*image.Root).size(), 15u);

  fixtures::TSlot stray{};
  stray[0] = 0xE5;
  stray[11] = 0x0F;
  for (int slot = 1; slot < 16; ++slot) std::memcpy(&bytes[9728 + 32 * slot], stray.data(), 32);
  testing::WriteFile(dir / "stray.img", bytes);
  ASSERT_EQ(image.LoadImage(dir / "stray.img"), LoadedRaw);
  EXPECT_EQ(ChildNames(*image.Root), std::vector<std::string>{"FIRST.TXT"});
}

TEST(DamagedTree, ThousandsOfNestedFoldersNeedNoDeepRecursion) {
  TScratchDir dir;
  TFat12Builder disk;
  int parent = TFat12Builder::RootDir;
  const int depth = 2800;
  for (int i = 0; i < depth; ++i) parent = disk.AddDir(parent, Folder("DEEP       "));
  TFloppyImg image;
  ASSERT_EQ(LoadBuilt(image, disk, dir), LoadedRaw);
  size_t lines = 0;
  std::string deepest;
  image.TestInfo = [&](TFloppyImg*, const std::string& line) {
    ++lines;
    deepest = line;
  };
  image.ListTree(image.Root.get());
  EXPECT_EQ(lines, static_cast<size_t>(depth) + 1);
  // 14,000 bytes of "\DEEP" are past what a line shows whole: the folders above are counted.
  EXPECT_TRUE(deepest.ends_with("  \\<2799 folders>\\DEEP")) << deepest;
  image.CloseImage();  // and the tree is released without recursion
  EXPECT_EQ(image.Root, nullptr);
}

TEST(DamagedTree, VolumesOfRandomBytesLoadAndListWithinTheirBuffers) {
  // Any boot fields and any directory bytes; only the fields that make the file raw are set.
  TScratchDir dir;
  std::mt19937 random(20261215);
  for (int round = 0; round < 40; ++round) {
    std::vector<uint8_t> bytes(1474560);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    if (round % 2 == 0) {
      // Half the rounds keep a plausible geometry so that the scan reaches deep into the data.
      TFat12Builder plain;
      std::vector<uint8_t> boot = plain.Build();
      std::copy(boot.begin(), boot.begin() + 62, bytes.begin());
    }
    bytes[11] = 0x00;
    bytes[12] = 0x02;
    bytes[19] = 0x40;
    bytes[20] = 0x0B;
    testing::WriteFile(dir / "random.img", bytes);
    TFloppyImg image;
    size_t lines = 0;
    image.TestInfo = [&lines](TFloppyImg*, const std::string&) { ++lines; };
    ASSERT_EQ(image.LoadImage(dir / "random.img"), LoadedRaw) << round;
    image.ListTree(image.Root.get());
    EXPECT_GE(lines, 1u);
  }
}

}  // namespace
}  // namespace dravik
