// Recovery of deleted files into a folder: bytes from the first cluster on, times and attributes
// as extraction sets them, chosen paths, and nothing written outside the folder or to the image.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>

#include "TestSupport.h"
#include "catalog/Recovery.h"
#include "fat/ExtractEntries.h"
#include "platform/DosAttributes.h"

namespace dravik {
namespace {

using fixtures::TEntry;
using fixtures::TFat12Builder;
using testing::File;
using testing::Text;
using testing::TScratchDir;

// Builds FAT12 images in memory that hold deleted entries, recovers them into dir_/out and checks
// the tree that results. Every test goes through Recover: it loads the built image via LoadBuilt,
// finds deleted entries in the built bytes, plans recovery for the given paths (all of them when
// the list is empty), and recovers into the out folder. A deleted short name comes back with '_'
// as its first letter, while a surviving long name is used as it is. Root stands for the builder's
// root directory.
constexpr int Root = TFat12Builder::RootDir;

// Takes the archive bit 0x20 unless told otherwise, and no long name unless one is given.
TEntry DeletedFile(const char* shortName, uint8_t attr = 0x20, std::u16string longName = u"") {
  TEntry e = File(shortName, attr, std::move(longName));
  e.deleted = true;
  return e;
}

// A deleted file of content from cluster first on, its clusters free.
void AddDeleted(TFat12Builder& disk, int dir, TEntry entry, uint16_t first, const std::string& content) {
  // Writes the content into consecutive 512-byte clusters from first onward; for example, 1300
  // bytes fill clusters 100 and 101 and put the last 276 bytes in 102.
  entry.firstCluster = first;
  entry.size = static_cast<uint32_t>(content.size());
  for (size_t at = 0, c = first; at < content.size(); at += 512, ++c)
    disk.WriteCluster(static_cast<uint16_t>(c), content.substr(at, 512));
  disk.AddEntry(dir, entry);
}

class RecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // FAT times carry no zone, so fixing TZ to UTC makes the expected epoch seconds hold on any
    // host.
    setenv("TZ", "UTC", 1);
    tzset();
  }
  TExtractReport Recover(const TFat12Builder& disk, const std::vector<std::string>& paths, bool skip = false) {
    TFloppyImg image;
    // The image must load as raw; the first test later compares built.img in the scratch folder
    // with the bytes from before recovery.
    EXPECT_EQ(testing::LoadBuilt(image, disk, dir_), LoadedRaw);
    const std::vector<uint8_t> bytes = disk.Build();
    const TDeletedTree tree = FindDeletedEntries(image, bytes.data(), bytes.size());
    const TRecoveryPlan plan = PlanRecovery(tree, paths);
    // Keeps the paths that matched nothing, for the path-selection test to check.
    unmatched_ = plan.Unmatched;
    TExtractReport report;
    // skip is passed through to RecoverInto and selects stepping over live clusters, which the
    // contiguity test compares with the default.
    RecoverInto(image, plan, dir_ / "out", skip, report);
    return report;
  }
  std::string Out(const std::string& name) const { return dir_ / ("out/" + name); }
  TScratchDir dir_;
  std::vector<std::string> unmatched_;
};

TEST_F(RecoveryTest, GivesEachFileItsBytesTimesAndAttributesAsExtractionDoes) {
  TFat12Builder disk;
  const std::string text(1300, 'q');
  // 0x21 is the FAT read-only bit plus archive; the 1300 bytes span three clusters from 100
  // onward.
  AddDeleted(disk, Root, DeletedFile("READ~1  TXT", 0x21, u"read-only.txt"), 100, text);
  const int live = disk.AddDir(Root, File("KEEP       ", 0x10));
  disk.AddFile(live, File("ALIVE   TXT"), "alive");
  AddDeleted(disk, live, DeletedFile("GONE    TXT"), 200, "gone");
  TEntry folder = DeletedFile("OLD        ", 0x11);
  const int old = disk.AddDir(Root, folder);
  // Frees the deleted folder's own cluster in the FAT, while its entries stay written in that
  // cluster.
  disk.SetFat(disk.DirCluster(old), 0);
  AddDeleted(disk, old, DeletedFile("INSIDE  TXT"), 300, "inside");
  const std::vector<uint8_t> before = disk.Build();

  const TExtractReport report = Recover(disk, {});
  struct stat st {};
  ASSERT_EQ(stat(Out("read-only.txt").c_str(), &st), 0);
  // The read-only attribute must come out as no write permission for anyone.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1121159100);  // 2005-07-12 09:05:00 UTC
  EXPECT_EQ(st.st_atim.tv_sec, 1155081600);  // 2006-08-09 00:00:00 UTC
  EXPECT_TRUE(report.Complete());
  EXPECT_EQ(report.Files, 3u);
  EXPECT_EQ(Text(Out("read-only.txt")), text);
  EXPECT_EQ(Text(Out("KEEP/_ONE.TXT")), "gone");
  EXPECT_FALSE(std::filesystem::exists(Out("KEEP/ALIVE.TXT"))) << "live files are extract's";
  // Both the deleted folder OLD and its file lose their first letter, which gives _LD/_NSIDE.TXT.
  EXPECT_EQ(Text(Out("_LD/_NSIDE.TXT")), "inside");
  EXPECT_TRUE(testing::ReadFile(dir_ / "built.img") == before) << "the image is never written";
  ASSERT_EQ(stat(Out("_LD").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u) << "the deleted read-only folder, once its contents are in";
  EXPECT_EQ(st.st_mtim.tv_sec, 1121159100);
  char value[64] = {};
  // Reads at most 63 bytes, so the zero-filled buffer stays terminated; the attribute byte is
  // stored as the text "0x21".
  ssize_t n = getxattr(Out("read-only.txt").c_str(), AttrByteXattr, value, sizeof value - 1);
  if (n < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP)) GTEST_SKIP() << "no extended attributes here";
  ASSERT_GT(n, 0);
  EXPECT_STREQ(value, "0x21");
  n = getxattr(Out("read-only.txt").c_str(), CreatedXattr, value, sizeof value - 1);
  ASSERT_GT(n, 0);
  // The buffer is reused from the first read, so the terminator is set explicitly after the byte
  // count.
  value[n] = '\0';
  EXPECT_STREQ(value, "2004-01-02T03:04:06.00");
}

TEST_F(RecoveryTest, TakesClustersContiguouslyOrStepsOverLiveOnes) {
  TFat12Builder disk;
  std::string content(1536, 'a');
  // Clusters 100, 101 and 102 hold 'a', 'b' and 'c', so the recovered order can be seen byte for
  // byte.
  std::fill(content.begin() + 512, content.begin() + 1024, 'b');
  std::fill(content.begin() + 1024, content.end(), 'c');
  AddDeleted(disk, Root, DeletedFile("HOLED   BIN"), 100, content);
  // Marking 101 end-of-chain gives it to a live file, and 103 gets 'd' so that skipping over 101
  // has a next cluster to read.
  disk.SetFat(101, 0xFFF);
  disk.WriteCluster(103, std::string(512, 'd'));
  Recover(disk, {});
  // By default, clusters 100 to 102 are taken in a row even though 101 is live, which gives back
  // the content exactly.
  EXPECT_EQ(Text(Out("_OLED.BIN")), content);
  std::filesystem::remove_all(dir_ / "out");
  Recover(disk, {}, true);
  // Stepping over live 101 takes clusters 100, 102 and 103, so the file reads 'a', 'c', 'd'.
  EXPECT_EQ(Text(Out("_OLED.BIN")), std::string(512, 'a') + std::string(512, 'c') + std::string(512, 'd'));
}

TEST_F(RecoveryTest, WritesOnlyThePathsNamedAndSaysWhichNameNothing) {
  TFat12Builder disk;
  AddDeleted(disk, Root, DeletedFile("ONE     TXT"), 100, "one");
  AddDeleted(disk, Root, DeletedFile("TWO     TXT", 0x20, u"two.txt"), 101, "two");
  const int folder = disk.AddDir(Root, DeletedFile("DIR        ", 0x10));
  disk.SetFat(disk.DirCluster(folder), 0);
  AddDeleted(disk, folder, DeletedFile("THREE   TXT"), 102, "three");
  // A long name without a leading separator, a short folder path with '/', and a backslash path
  // that matches nothing.
  Recover(disk, {"two.txt", "/_IR", "\\nothing.txt"});
  // Only the path that matched nothing is reported, spelled as it was given.
  EXPECT_EQ(unmatched_, (std::vector<std::string>{"\\nothing.txt"}));
  EXPECT_FALSE(std::filesystem::exists(Out("_NE.TXT")));
  EXPECT_EQ(Text(Out("two.txt")), "two");
  EXPECT_EQ(Text(Out("_IR/_HREE.TXT")), "three");
}

TEST_F(RecoveryTest, NeverWritesOutsideTheChosenFolder) {
  TFat12Builder disk;
  AddDeleted(disk, Root, DeletedFile("EVIL    TXT"), 100, "evil");
  AddDeleted(disk, Root, DeletedFile(".DOTS~1 TXT", 0x20, u".."), 101, "dots");
  AddDeleted(disk, Root, DeletedFile("A_B~1   TXT", 0x20, u"a/b.txt"), 102, "slash");
  const int folder = disk.AddDir(Root, DeletedFile("SUB        ", 0x10));
  disk.SetFat(disk.DirCluster(folder), 0);
  AddDeleted(disk, folder, DeletedFile("INNER   TXT"), 103, "inner");
  const std::string out = dir_ / "out";
  // The out folder is made first, so the symlinks can be planted at the names that recovery will
  // use.
  ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir_ / "outside").c_str(), 0700), 0);
  testing::WriteFile(dir_ / "outside/target.txt", {'s', 'a', 'f', 'e'});
  // A link at EVIL's recovered name points outside, and a link at SUB's folder name points to the
  // outside folder.
  ASSERT_EQ(symlink((dir_ / "outside/target.txt").c_str(), Out("_VIL.TXT").c_str()), 0);
  ASSERT_EQ(symlink((dir_ / "outside").c_str(), Out("_UB").c_str()), 0);
  const TExtractReport report = Recover(disk, {});
  EXPECT_EQ(Text(dir_ / "outside/target.txt"), "safe");
  // The link is replaced by a regular file instead of being followed, and its target keeps "safe".
  EXPECT_FALSE(std::filesystem::is_symlink(Out("_VIL.TXT")));
  EXPECT_EQ(Text(Out("_VIL.TXT")), "evil");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "outside/_NNER.TXT"));
  std::vector<std::string> passed;
  for (const TPassedOver& p : report.PassedOver) passed.push_back(p.Path);
  // Passed over, in exactly this order: the long name "..", the long name holding a slash, and the
  // folder whose name a symlink already holds.
  EXPECT_EQ(passed, (std::vector<std::string>{"\\..", "\\a/b.txt", "\\_UB"}));
}

}  // namespace
}  // namespace dravik
