// Deleted entries read from hand-built volumes: restored names and long-name runs that match or
// do not, the recoverability states and byte runs, and hostile deleted folders kept bounded.
#include <gtest/gtest.h>

#include <algorithm>

#include "TestSupport.h"
#include "catalog/DeletedEntries.h"
#include "fat/Listing.h"

namespace dravik {
namespace {

using fixtures::TEntry;
using fixtures::TFat12Builder;
using testing::Gbk;
using testing::TScratchDir;

constexpr int Root = TFat12Builder::RootDir;

// Builds a deleted entry with a fixed write stamp. The default attr 0x20 is the FAT archive bit
// used for files, and callers pass 0x10, the directory bit, for folders. Callers clear deleted to
// reuse the helper for live entries.
TEntry Deleted(const std::string& shortName, std::u16string longName = u"", uint8_t attr = 0x20) {
  TEntry e;
  e.shortName = shortName;
  e.longName = std::move(longName);
  e.attr = attr;
  e.deleted = true;
  e.writeStamp = fixtures::DosStamp(2001, 2, 3, 4, 5, 6);
  return e;
}

// A deleted file whose clusters (from first on) hold content and are free in the FAT.
void AddDeletedFile(TFat12Builder& disk, int dir, TEntry entry, uint16_t first, const std::string& content) {
  entry.firstCluster = first;
  entry.size = static_cast<uint32_t>(content.size());
  // Writes the content 512 bytes at a time into consecutive clusters from first, so 1500 bytes
  // fill clusters first, first+1 and first+2 with 512, 512 and 476 bytes. No SetFat call is made
  // here.
  for (size_t at = 0, c = first; at < content.size(); at += 512, ++c)
    disk.WriteCluster(static_cast<uint16_t>(c), content.substr(at, 512));
  disk.AddEntry(dir, entry);
}

// Holds the scratch folder, the loaded image and the found tree in one object that a test keeps
// until it ends.
struct TFound {
  TScratchDir dir;
  TFloppyImg image;
  TDeletedTree tree;
  // Looks an entry up by its backslash path. With no match it records a non-fatal failure and
  // returns the first entry, so the test can go on to its next check.
  const TDeletedEntry& At(const std::string& gbkPath) const {
    for (const TDeletedEntry& e : tree.Entries)
      if (NodePath(*e.Node, '\\') == gbkPath) return e;
    ADD_FAILURE() << "no deleted entry " << gbkPath;
    return tree.Entries.at(0);
  }
  // Gives every entry's backslash path in the tree's order, so a test can check both which entries
  // were found and in what order.
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (const TDeletedEntry& e : tree.Entries) paths.push_back(NodePath(*e.Node, '\\'));
    return paths;
  }
};

// Loads the built volume through LoadBuilt and expects LoadedRaw. It then hands FindDeletedEntries
// a second Build of the same builder as raw bytes, alongside the image.
std::unique_ptr<TFound> Find(const TFat12Builder& disk) {
  auto found = std::make_unique<TFound>();
  EXPECT_EQ(testing::LoadBuilt(found->image, disk, found->dir), LoadedRaw);
  const std::vector<uint8_t> bytes = disk.Build();
  found->tree = FindDeletedEntries(found->image, bytes.data(), bytes.size());
  return found;
}

TEST(DeletedEntries, NamesComeFromIntactRunsWithAMatchingChecksumElseTheShortNameWithUnderscore) {
  TFat12Builder disk;
  AddDeletedFile(disk, Root, Deleted("REPORT~1TXT", u"report-2024.txt"), 100, "r");
  AddDeletedFile(disk, Root, Deleted(Gbk("中文报~1") + "TXT", u"中文报告.txt"), 101, "c");
  AddDeletedFile(disk, Root, Deleted("NOLONG  TXT"), 102, "n");
  // A run of another entry's checksum before this one.
  std::vector<fixtures::TSlot> wrong = TFat12Builder::EntrySlots(Deleted("WRONGN~1TXT", u"wrong-name.txt"));
  // Adds every slot but the final one, so the long-name run lies just before OTHER's entry while
  // carrying the other entry's checksum.
  for (size_t i = 0; i + 1 < wrong.size(); ++i) disk.AddSlot(Root, wrong[i]);
  AddDeletedFile(disk, Root, Deleted("OTHER   TXT"), 103, "o");
  // A run of three whose middle entry another checksum cut: no name of 13 characters of it.
  std::vector<fixtures::TSlot> cut = TFat12Builder::EntrySlots(Deleted("AVERYL~1TXT", u"a-very-long-deleted-name.txt"));
  // Byte 13 of a VFAT long-name slot is its checksum, so flipping it in the middle slot breaks the
  // run. The expected name _VERYL~1.TXT shows that no part of the long name is kept.
  cut[1][13] ^= 0x5A;
  for (const fixtures::TSlot& slot : cut) disk.AddSlot(Root, slot);
  // A run that fills its entries exactly, with no end mark: 13 characters.
  AddDeletedFile(disk, Root, Deleted("THIRTE~1TXT", u"thirteen.txt!"), 104, "t");
  // A live file after them all keeps its own name.
  TEntry live = Deleted("LIVE    TXT", u"live.txt");
  // Cleared so this entry is written live; the expected list leaves it out.
  live.deleted = false;
  disk.AddFile(Root, live, "live");

  const auto found = Find(disk);
  // A matching run gives the long name. Otherwise the short name shows '_' in place of its lost
  // first character, so NOLONG TXT becomes _OLONG.TXT.
  EXPECT_EQ(found->Paths(), (std::vector<std::string>{"\\report-2024.txt", "\\" + Gbk("中文报告.txt"), "\\_OLONG.TXT",
                                                      "\\_THER.TXT", "\\_VERYL~1.TXT", "\\thirteen.txt!"}));
  // Where a long name matched, the short name's first character comes back too, as the R of
  // REPORT~1.TXT shows.
  EXPECT_EQ(found->At("\\report-2024.txt").ShortName, "REPORT~1.TXT");
  EXPECT_EQ(found->At("\\" + Gbk("中文报告.txt")).ShortName, Gbk("中文报~1.TXT")) << "the GBK lead byte restored";
  EXPECT_EQ(found->At("\\_OLONG.TXT").LongName, "");
  EXPECT_EQ(found->At("\\_THER.TXT").LongName, "") << "a run of another checksum is not its name";
  EXPECT_EQ(found->At("\\_VERYL~1.TXT").LongName, "");
  EXPECT_EQ(found->At("\\thirteen.txt!").ShortName, "THIRTE~1.TXT");
}

TEST(DeletedEntries, StatesAndByteRunsFollowTheClustersTheSizeNeedsFromTheFirst) {
  TFat12Builder disk;  // 1.44 MB: cluster c at 16896 + (c - 2) * 512, clusters 2 .. 2848
  const std::string three(1500, 'x');
  AddDeletedFile(disk, Root, Deleted("WHOLE   BIN"), 200, three);
  AddDeletedFile(disk, Root, Deleted("HOLED   BIN"), 300, three);
  disk.SetFat(301, 0xFFF);  // a live file's cluster now
  AddDeletedFile(disk, Root, Deleted("TAKEN   BIN"), 400, three);
  disk.SetFat(400, 0xFFF);
  AddDeletedFile(disk, Root, Deleted("EMPTY   BIN"), 0, "");
  TEntry past = Deleted("PAST    BIN");
  // Cluster 3000 lies past 2848, the volume's last cluster, so there is nothing to read.
  past.firstCluster = 3000;
  past.size = 100;
  disk.AddEntry(Root, past);
  TEntry huge = Deleted("HUGE    BIN");
  huge.firstCluster = 2840;
  // A size near 4 GiB from cluster 2840 asks for far more than the 9 clusters left, 2840 through
  // 2848, so the run must stop at the volume's end.
  huge.size = 0xFFFFFFF0;
  disk.AddEntry(Root, huge);

  const auto found = Find(disk);
  // Uses the layout given on the disk line: offset(200) = 16896 + 198 * 512 = 118272.
  auto offset = [](uint64_t c) { return 16896 + (c - 2) * 512; };
  // Runs follows the clusters the size needs, straight on from the first. RunsSkippingAllocated
  // steps over allocated ones: for HOLED's 1500 bytes, with 301 taken, that gives 512 bytes at 300
  // and then 988 from 302 on. TAKEN's first cluster is allocated and PAST's lies past the end, so
  // both are Overwritten with no runs. EMPTY needs no cluster and is Recoverable.
  struct TCase {
    const char* path;
    TRecoverability state;
    std::vector<std::pair<uint64_t, uint64_t>> runs, skipping;
  } cases[] = {
      {"\\_HOLE.BIN", TRecoverability::Recoverable, {{offset(200), 1500}}, {{offset(200), 1500}}},
      {"\\_OLED.BIN", TRecoverability::Partial, {{offset(300), 1500}}, {{offset(300), 512}, {offset(302), 988}}},
      {"\\_AKEN.BIN", TRecoverability::Overwritten, {}, {}},
      {"\\_MPTY.BIN", TRecoverability::Recoverable, {}, {}},
      {"\\_AST.BIN", TRecoverability::Overwritten, {}, {}},
      {"\\_UGE.BIN", TRecoverability::Partial, {{offset(2840), 9 * 512}}, {{offset(2840), 9 * 512}}},
  };
  for (const TCase& c : cases) {
    const TDeletedEntry& e = found->At(c.path);
    EXPECT_EQ(e.State, c.state) << c.path;
    // Turns byte runs into offset/length pairs so that whole vectors compare in one expectation.
    auto pairs = [](const std::vector<TByteRun>& runs) {
      std::vector<std::pair<uint64_t, uint64_t>> p;
      for (const TByteRun& r : runs) p.emplace_back(r.Offset, r.Length);
      return p;
    };
    EXPECT_EQ(pairs(e.Runs), c.runs) << c.path;
    EXPECT_EQ(pairs(e.RunsSkippingAllocated), c.skipping) << c.path;
  }
  // Of the three clusters 300 to 302 that the size needs, 301 is allocated, which leaves two free.
  EXPECT_EQ(found->At("\\_OLED.BIN").FreeClusters, 2u);
  EXPECT_EQ(found->At("\\_OLED.BIN").Clusters, 3u);
}

TEST(DeletedEntries, DeletedFoldersAreReadOnceFromAFreeFirstClusterThatStillHoldsThem) {
  TFat12Builder disk;
  TEntry liveEntry = Deleted("LIVE       ", u"", 0x10);
  liveEntry.deleted = false;
  const int live = disk.AddDir(Root, liveEntry);
  // AddDir marks nothing deleted in the FAT: each deleted folder's cluster is freed by hand.
  TEntry gone = Deleted("GONE       ", u"", 0x10);
  const int goneDir = disk.AddDir(Root, gone);
  disk.SetFat(disk.DirCluster(goneDir), 0);
  AddDeletedFile(disk, goneDir, Deleted("INNER   TXT"), 500, "inner");
  const int deeper = disk.AddDir(goneDir, Deleted("DEEPER     ", u"", 0x10));
  disk.SetFat(disk.DirCluster(deeper), 0);
  AddDeletedFile(disk, deeper, Deleted("DEEPEST TXT"), 501, "deepest");
  // Entries that point back at a folder already read, or into a live one: not read again.
  TEntry loop = Deleted("LOOP       ", u"", 0x10);
  // Points at GONE's cluster, which is already read through GONE itself.
  loop.firstCluster = disk.DirCluster(goneDir);
  disk.AddEntry(deeper, loop);
  TEntry intoLive = Deleted("INTOLIVE   ", u"", 0x10);
  // LIVE's cluster is allocated, so this entry is expected Overwritten and nothing is listed under
  // it.
  intoLive.firstCluster = disk.DirCluster(live);
  disk.AddEntry(Root, intoLive);
  TEntry garbage = Deleted("GARBAGE    ", u"", 0x10);
  garbage.firstCluster = 600;  // free, but holds no "." entry of its own
  // 0xE5 is the FAT deleted-entry mark. A cluster full of it has no '.' entry, so it is not read
  // as a folder and the entry is expected Overwritten.
  disk.WriteCluster(600, std::string(512, '\xE5'));
  disk.AddEntry(Root, garbage);
  TEntry pastEnd = Deleted("PASTEND    ", u"", 0x10);
  pastEnd.firstCluster = 4000;
  // Cluster 4000 lies beyond the volume's last cluster.
  disk.AddEntry(Root, pastEnd);
  AddDeletedFile(disk, live, Deleted("INLIVE  TXT"), 502, "in live");

  const auto found = Find(disk);
  // The expected order is breadth first: the root's deleted entries, then those in LIVE, then
  // GONE's, then DEEPER's. INTOLIVE, GARBAGE and PASTEND list no children.
  EXPECT_EQ(found->Paths(),
            (std::vector<std::string>{"\\_ONE", "\\_NTOLIVE", "\\_ARBAGE", "\\_ASTEND", "\\LIVE\\_NLIVE.TXT",
                                      "\\_ONE\\_NNER.TXT", "\\_ONE\\_EEPER", "\\_ONE\\_EEPER\\_EEPEST.TXT",
                                      "\\_ONE\\_EEPER\\_OOP"}));
  EXPECT_TRUE(found->At("\\_ONE").FolderRead);
  EXPECT_TRUE(found->At("\\_ONE\\_EEPER\\_EEPEST.TXT").InDeletedFolder);
  EXPECT_FALSE(found->At("\\_ONE\\_EEPER\\_OOP").FolderRead) << "a loop is read once";
  EXPECT_EQ(found->At("\\_NTOLIVE").State, TRecoverability::Overwritten);
  EXPECT_EQ(found->At("\\_ARBAGE").State, TRecoverability::Overwritten);
  EXPECT_EQ(found->At("\\_ASTEND").State, TRecoverability::Overwritten);
  EXPECT_FALSE(found->At("\\LIVE\\_NLIVE.TXT").InDeletedFolder);
}

TEST(DeletedEntries, ThousandsOfDeletedEntriesAreAllFoundAndBounded) {
  TFat12Builder disk;
  TEntry bigEntry = Deleted("BIG        ", u"", 0x10);
  bigEntry.deleted = false;
  // 200 clusters of 512 bytes hold 200 * 16 = 3200 slots of 32 bytes each.
  const int big = disk.AddDir(Root, bigEntry, 200);  // 3200 slots
  for (int i = 0; i < 3198; ++i) {
    TEntry e = Deleted("F" + std::to_string(10000 + i) + "  BIN");
    // First clusters cycle through 2 to 2001, so many fall inside BIG's own clusters. The maximal
    // size asks for far more clusters than the volume has.
    e.firstCluster = static_cast<uint16_t>(2 + i % 2000);
    e.size = 0xFFFFFFFF;
    disk.AddEntry(big, e);
  }
  const auto found = Find(disk);
  // All 3198 entries are listed and MoreNotListed stays false.
  EXPECT_EQ(found->tree.Entries.size(), 3198u);
  EXPECT_FALSE(found->tree.MoreNotListed);
  // Entry i = 0 is F10000 BIN, with cluster 2, shown as _10000.BIN.
  EXPECT_EQ(found->At("\\BIG\\_10000.BIN").State, TRecoverability::Overwritten) << "cluster 2 is BIG's own";
}

}  // namespace
}  // namespace dravik
