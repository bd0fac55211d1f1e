// Extraction into a folder: bytes by cluster chain and size, times, attributes, replacing
// older files, and the names and links that must never lead outside the chosen folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>

#include "TestSupport.h"
#include "fat/ExtractEntries.h"
#include "fat/ExtractPlan.h"
#include "fat/FolderStack.h"
#include "platform/DosAttributes.h"

namespace dravik {
namespace {

using fixtures::DosStamp;
using fixtures::TEntry;
using fixtures::TFat12Builder;
using testing::TScratchDir;

using testing::File;
using testing::Text;

// Each test gets a fresh scratch folder in dir_ and runs with the local zone set to UTC, so a DOS
// stamp such as 2005-07-12 09:05:00 comes back as the literal epoch second 1121159100.
class ExtractTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // tzset applies the new TZ at once, so local-time conversions during extraction do not depend
    // on the library rereading the variable.
    setenv("TZ", "UTC", 1);
    tzset();
  }
  // Loads the disk and extracts its whole tree into folder; what the extraction reported.
  TExtractReport Extract(const TFat12Builder& disk, const std::string& folder) {
    TFloppyImg image;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return from the function and only fit
    // functions returning void; a failed load is still recorded, and the checks on the missing
    // files fail after it.
    EXPECT_EQ(testing::LoadBuilt(image, disk, dir_), LoadedRaw);
    image.ExtractTree(image.Root.get(), folder);
    // The image is local to this call, so its report is returned by value before the image is
    // destroyed.
    return image.LastExtract;
  }
  std::string Out(const std::string& name) const { return dir_ / ("out/" + name); }
  TScratchDir dir_;
};

// A node passed over is told at once, while the files after it are still to come: a run that is
// stopped half way has said what it passed over.
TEST_F(ExtractTreeTest, EachNodePassedOverIsToldAsItHappens) {
  const int root = TFat12Builder::RootDir;
  TFat12Builder disk;
  disk.AddFile(root, File("A~1     TXT", 0x20, u"a/b.txt"), "its name reaches outside");
  disk.AddFile(root, File("LATER   TXT"), "written after");
  TFloppyImg image;
  ASSERT_EQ(testing::LoadBuilt(image, disk, dir_), LoadedRaw);
  std::vector<std::string> told;
  // Starts true, so a callback that is never called leaves the check below failing rather than
  // passing.
  bool laterWritten = true;
  // Records each passed-over node's path, and whether LATER.TXT, added after the unsafe entry,
  // already existed at that moment.
  image.OnPassedOver = [&](const TPassedOver& node) {
    told.push_back(node.Path);
    laterWritten = std::filesystem::exists(Out("LATER.TXT"));
  };
  // create_directory returns false if the folder already existed, which would stop the test here.
  ASSERT_TRUE(std::filesystem::create_directory(Out("")));
  image.ExtractTree(image.Root.get(), Out(""));
  // The path is the entry's long name after a leading backslash for the root, not its short name
  // A~1.TXT.
  EXPECT_EQ(told, std::vector<std::string>{"\\a/b.txt"});
  EXPECT_FALSE(laterWritten) << "told before the rest of the run";
  EXPECT_EQ(Text(Out("LATER.TXT")), "written after");
}

TEST_F(ExtractTreeTest, CopiesEachFileByItsChainAndSize) {
  TFat12Builder disk;
  const int root = TFat12Builder::RootDir;
  std::string thousand(1000, 'a');
  // Letters a to z repeating, so any byte out of place shows; 1000 bytes is one whole cluster and
  // 488 bytes of a second.
  for (size_t i = 0; i < thousand.size(); ++i) thousand[i] = static_cast<char>('a' + i % 26);
  disk.AddFile(root, File("K1000      "), thousand);
  disk.AddFile(root, File("K1024      "), std::string(1024, 'b'));
  disk.AddFile(root, File("EMPTY      "), "");
  // A chain longer than the size: whole clusters before the last one.
  TEntry longChain = File("LONGCH     ");
  // Three clusters are allocated and only the first is filled; the file expected below is 512 +
  // 512 + 100 = 1124 bytes.
  longChain.firstCluster = disk.AllocateChain(3);
  longChain.size = 100;
  disk.WriteCluster(longChain.firstCluster, std::string(512, 'x'));
  disk.AddEntry(root, longChain);
  // A chain that loops back to its start, and one that runs beyond the end of the image.
  TEntry loop = File("LOOP       ");
  loop.firstCluster = disk.AllocateChain(2);
  loop.size = 5000;
  // The second cluster points back to the first, so the chain repeats after two clusters, though a
  // size of 5000 asks for ten.
  disk.SetFat(static_cast<uint16_t>(loop.firstCluster + 1), loop.firstCluster);
  disk.AddEntry(root, loop);
  TEntry beyond = File("BEYOND     ");
  beyond.firstCluster = disk.AllocateChain(1);
  beyond.size = 2000;
  // The link leads past the disk's last cluster, so only the first cluster's 512 bytes are copied
  // of the 2000 the size names.
  disk.SetFat(beyond.firstCluster, 2860);  // the last cluster of the disk is 2848
  disk.AddEntry(root, beyond);
  // Neighbouring clusters are copied together: a chain that jumps back and forth, and a file
  // longer than one piece. A period of 251 bytes shows any cluster out of its place.
  TEntry jumps = File("JUMPS      ");
  jumps.firstCluster = disk.AllocateChain(3);
  jumps.size = 1124;
  const auto a = jumps.firstCluster;
  // Chain order a, a+2, a+1, then end: the copy follows the FAT, not the disk order, giving '1',
  // '2' and then 100 bytes of '3' for the size of 1124.
  disk.SetFat(a, static_cast<uint16_t>(a + 2));
  disk.SetFat(static_cast<uint16_t>(a + 2), static_cast<uint16_t>(a + 1));
  disk.SetFat(static_cast<uint16_t>(a + 1), 0xFFF);
  disk.WriteCluster(a, std::string(512, '1'));
  disk.WriteCluster(static_cast<uint16_t>(a + 2), std::string(512, '2'));
  disk.WriteCluster(static_cast<uint16_t>(a + 1), std::string(512, '3'));
  disk.AddEntry(root, jumps);
  // Longer than one piece by 3000 bytes; 251 does not divide 512, so a cluster copied to the wrong
  // place changes the pattern.
  std::string big(MaxFilePieceBytes + 3000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  disk.AddFile(root, File("BIG        "), big);
  const TExtractReport report = Extract(disk, dir_ / "out");

  // Per file: K1000 1000, K1024 1024, EMPTY 0, LONGCH 1124, BEYOND 512, LOOP 392 + 512 = 904 (5000
  // % 512 is 392), JUMPS 1124, and BIG.
  EXPECT_EQ(report.TotalBytes, 1000u + 1024u + 1124u + 512u + 5000u % 512u + 512u + 1124u + big.size())
      << "known before writing";
  EXPECT_EQ(report.WrittenBytes, report.TotalBytes);
  EXPECT_EQ(report.Files, 8u);
  EXPECT_TRUE(report.Complete());
  EXPECT_EQ(Text(Out("K1000")), thousand);
  EXPECT_EQ(Text(Out("K1024")), std::string(1024, 'b'));
  EXPECT_TRUE(std::filesystem::is_regular_file(Out("EMPTY")));
  EXPECT_EQ(std::filesystem::file_size(Out("EMPTY")), 0u);
  EXPECT_EQ(std::filesystem::file_size(Out("LONGCH")), 512u + 512u + 100u);
  EXPECT_EQ(std::filesystem::file_size(Out("LOOP")), 512u + 5000u % 512u) << "ends at the repeated cluster";
  EXPECT_EQ(std::filesystem::file_size(Out("BEYOND")), 512u) << "what exists, then the chain stops";
  EXPECT_EQ(Text(Out("JUMPS")), std::string(512, '1') + std::string(512, '2') + std::string(100, '3'));
  EXPECT_TRUE(Text(Out("BIG")) == big);
}

TEST_F(ExtractTreeTest, SetsTimesAndAttributesAfterTheContents) {
  TFat12Builder disk;
  const int root = TFat12Builder::RootDir;
  disk.AddFile(root, File("RO      TXT", 0x21), "read only");
  TEntry noDates = File("OLDDOS  TXT");
  noDates.createStamp = 0;  // DOS left creation and access dates empty
  noDates.accessDate = 0;
  disk.AddFile(root, noDates, "dos");
  // 0x12 marks a hidden folder and 0x11 a read-only one; the read-only folder must still receive
  // KEPT.TXT.
  const int hidden = disk.AddDir(root, File("HIDDEN     ", 0x12));
  disk.AddFile(hidden, File("INSIDE  TXT"), "inside");
  const int locked = disk.AddDir(root, File("LOCKED     ", 0x11));
  disk.AddFile(locked, File("KEPT    TXT"), "kept");
  Extract(disk, dir_ / "out");

  struct stat st {};
  ASSERT_EQ(stat(Out("RO.TXT").c_str(), &st), 0);
  EXPECT_EQ(Text(Out("RO.TXT")), "read only");
  // The read-only attribute leaves no write bit for owner, group or others.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1121159100);  // 2005-07-12 09:05:00 UTC
  EXPECT_EQ(st.st_atim.tv_sec, 1155081600);  // 2006-08-09 00:00:00 UTC
  ASSERT_EQ(stat(Out("OLDDOS.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1121159100) << "the write time stays when the other dates are empty";
  EXPECT_EQ(Text(Out("HIDDEN/INSIDE.TXT")), "inside");
  EXPECT_EQ(Text(Out("LOCKED/KEPT.TXT")), "kept");
  ASSERT_EQ(stat(Out("LOCKED").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u) << "read-only once its contents are in";
  ASSERT_EQ(stat((dir_ / "out").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & 0200, 0u) << "the chosen folder keeps its own permissions";

  // Zeroed and read with one byte to spare, so the value read stays terminated.
  char value[64] = {};
  ssize_t n = getxattr(Out("RO.TXT").c_str(), AttrByteXattr, value, sizeof value - 1);
  // A file system without extended attributes skips the rest rather than failing; times and modes
  // are already checked by then.
  if (n < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP)) GTEST_SKIP() << "no extended attributes here";
  ASSERT_GT(n, 0);
  EXPECT_STREQ(value, "0x21");
  n = getxattr(Out("RO.TXT").c_str(), CreatedXattr, value, sizeof value - 1);
  ASSERT_GT(n, 0);
  value[n] = '\0';
  EXPECT_STREQ(value, "2004-01-02T03:04:06.00");
  // OLDDOS.TXT has a creation stamp of 0, so no creation attribute is expected on it.
  EXPECT_LT(getxattr(Out("OLDDOS.TXT").c_str(), CreatedXattr, value, sizeof value), 0);

  // A second extraction over the first replaces files and writes into the read-only folder.
  Extract(disk, dir_ / "out/");
  // The second run must replace KEPT.TXT inside LOCKED, though the first run left that folder
  // without write bits.
  EXPECT_EQ(Text(Out("LOCKED/KEPT.TXT")), "kept");
}

// A summer and a winter stamp each take the offset of their own date, whatever the date today.
TEST_F(ExtractTreeTest, DaylightSavingTimeOfTheStampsOwnDate) {
  // Berlin applies only while extracting, where stamps become epoch seconds; st_mtime is plain UTC
  // seconds. Summer: 1121159100 − 7200 = 1121151900.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  Extract(testing::SeasonsDisk(), dir_ / "out");
  setenv("TZ", "UTC", 1);
  tzset();
  struct stat st {};
  ASSERT_EQ(stat(Out("SUMMER.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1121151900) << "2005-07-12 07:05 UTC: summer time, UTC+2";
  ASSERT_EQ(stat(Out("WINTER.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1134374700) << "2005-12-12 08:05 UTC: winter time, UTC+1";
}

TEST_F(ExtractTreeTest, NeverWritesOutsideTheChosenFolder) {
  TFat12Builder disk;
  const int root = TFat12Builder::RootDir;
  disk.AddFile(root, File("README  TXT"), "new text");
  const int sub = disk.AddDir(root, File("SUB        "));
  disk.AddFile(sub, File("EVIL    TXT"), "evil");
  // A folder whose long name is "..", holding a file that would land in dir_ if the name were
  // followed.
  const int dots = disk.AddDir(root, File("DOTS~1     ", 0x10, u".."));
  disk.AddFile(dots, File("ESCAPE  TXT"), "escaped");
  disk.AddFile(root, File("SLASH~1 TXT", 0x20, u"a/b.txt"), "slash");
  disk.AddFile(root, File("BACK~1  TXT", 0x20, u"a\\b.txt"), "backslash");
  // Per its content, this character's GBK form has 5C as its trail byte; unlike the two names
  // above, it is sound and must be written.
  disk.AddFile(root, File("JOU~1   TXT", 0x20, u"\u4E57.txt"), "gbk trail 5C");

  const std::string out = dir_ / "out";
  ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir_ / "outside").c_str(), 0700), 0);
  testing::WriteFile(dir_ / "outside/target.txt", {'s', 'a', 'f', 'e'});
  // Links planted before extraction: README.TXT to a file outside, SUB to the outside folder.
  ASSERT_EQ(symlink((dir_ / "outside/target.txt").c_str(), Out("README.TXT").c_str()), 0);
  ASSERT_EQ(symlink((dir_ / "outside").c_str(), Out("SUB").c_str()), 0);
  const TExtractReport report = Extract(disk, out);

  // The outside file keeps its four bytes: the link is replaced by a regular file, not written
  // through.
  EXPECT_EQ(Text(dir_ / "outside/target.txt"), "safe");
  EXPECT_FALSE(std::filesystem::is_symlink(Out("README.TXT")));
  EXPECT_EQ(Text(Out("README.TXT")), "new text");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "outside/EVIL.TXT"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ESCAPE.TXT"));
  EXPECT_FALSE(std::filesystem::exists(Out("a")));
  EXPECT_EQ(Text(Out("乗.txt")), "gbk trail 5C");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(out)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  // SUB stays the planted link; nothing of "..", "a/b.txt" or "a\\b.txt" appears in the target.
  EXPECT_EQ(names, (std::vector<std::string>{"README.TXT", "SUB", "乗.txt"}));
  // Nothing passed over goes unreported; a folder's line counts what is below it.
  struct TSeen {
    std::string path;
    TPassOverReason reason;
    uint32_t below;
    bool operator==(const TSeen&) const = default;
  };
  std::vector<TSeen> passed;
  for (const TPassedOver& p : report.PassedOver) passed.push_back({p.Path, p.Reason, p.Below});
  // Listed in the order the entries were added; Below counts what each passed-over folder held:
  // EVIL.TXT under SUB, ESCAPE.TXT under "..".
  EXPECT_EQ(passed, (std::vector<TSeen>{{"\\SUB", TPassOverReason::CreateFailed, 1},
                                        {"\\..", TPassOverReason::UnsafeName, 1},
                                        {"\\a/b.txt", TPassOverReason::UnsafeName, 0},
                                        {"\\a\\b.txt", TPassOverReason::UnsafeName, 0}}));
  EXPECT_EQ(report.PassedOver[0].Error, ENOTDIR) << "the link planted as SUB is not followed";
}

TEST_F(ExtractTreeTest, DistinctNamesGiveDistinctFilesThatLinuxTakes) {
  TFat12Builder disk;
  const int root = TFat12Builder::RootDir;
  // The byte E9 does not decode before "." and becomes "%E9"; a literal "%E9" must not meet it.
  disk.AddFile(root, File("\xE9       A  "), "byte");
  disk.AddFile(root, File("PCT~1   A  ", 0x20, u"%E9.A"), "percent");
  // 90 ideographs take 270 bytes in UTF-8, more than a Linux name holds.
  const std::u16string ideographs(90, u'\u4E2D');
  // 90 × 3 + 5 = 275 bytes of UTF-8, over 255, so both names must be shortened yet stay apart.
  disk.AddFile(root, File("LONG~1  TXT", 0x20, ideographs + u"1.txt"), "first");
  disk.AddFile(root, File("LONG~2  TXT", 0x20, ideographs + u"2.txt"), "second");
  // FAT takes these for one name; Linux keeps both.
  disk.AddFile(root, File("README  TXT"), "capitals");
  disk.AddFile(root, File("README~1TXT", 0x20, u"Readme.txt"), "mixed");
  const int upper = disk.AddDir(root, File("FOLDER     "));
  disk.AddFile(upper, File("A       TXT"), "in capitals");
  const int mixed = disk.AddDir(root, File("FOLDER~1   ", 0x10, u"Folder"));
  disk.AddFile(mixed, File("A       TXT"), "in mixed");
  const TExtractReport report = Extract(disk, dir_ / "out");

  EXPECT_TRUE(report.Complete());
  EXPECT_EQ(Text(Out("%E9.A")), "byte");
  EXPECT_EQ(Text(Out("%25E9.A")), "percent");
  EXPECT_EQ(Text(Out("README.TXT")), "capitals");
  EXPECT_EQ(Text(Out("Readme.txt")), "mixed");
  EXPECT_EQ(Text(Out("FOLDER/A.TXT")), "in capitals");
  EXPECT_EQ(Text(Out("Folder/A.TXT")), "in mixed");
  std::vector<std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / "out")) {
    const std::string name = entry.path().filename();
    EXPECT_LE(name.size(), 255u) << name;
    // Only the two shortened names reach 200 bytes; each must keep ".txt" and begin with ten of
    // the characters, 30 bytes.
    if (name.size() < 200) continue;
    EXPECT_EQ(name.substr(name.size() - 4), ".txt");
    EXPECT_EQ(name.substr(0, 30), std::string("中中中中中中中中中中"));
    contents.push_back(Text(entry.path()));
  }
  std::sort(contents.begin(), contents.end());
  // Sorted contents "first" and "second": two separate files, neither replacing the other.
  EXPECT_EQ(contents, (std::vector<std::string>{"first", "second"}));
}

TEST_F(ExtractTreeTest, NeverReplacesTheImageItReads) {
  TFat12Builder disk;
  const int root = TFat12Builder::RootDir;
  disk.AddFile(root, File("BUILT   IMG"), "would replace the image");
  disk.AddFile(root, File("LINK    IMG"), "would replace a hard link of it");
  disk.AddFile(root, File("OTHER   TXT"), "other");
  disk.WriteTo(dir_ / "built.img");
  // The hard link is made before the rename, so LINK.IMG and BUILT.IMG name the one file the image
  // is read from.
  ASSERT_EQ(link((dir_ / "built.img").c_str(), (dir_ / "LINK.IMG").c_str()), 0);
  // The names as the tree has them; Linux names are case-sensitive.
  ASSERT_EQ(rename((dir_ / "built.img").c_str(), (dir_ / "BUILT.IMG").c_str()), 0);
  const std::vector<uint8_t> original = testing::ReadFile(dir_ / "BUILT.IMG");

  TFloppyImg image;
  ASSERT_EQ(image.LoadImage(dir_ / "BUILT.IMG"), LoadedRaw);
  // The target is the very folder holding the image, so BUILT.IMG and LINK.IMG from the tree would
  // land on it.
  image.ExtractTree(image.Root.get(), dir_.Path());
  CloseHandle(image.ImageHandle);

  EXPECT_TRUE(testing::ReadFile(dir_ / "BUILT.IMG") == original);
  EXPECT_TRUE(testing::ReadFile(dir_ / "LINK.IMG") == original);
  EXPECT_EQ(Text(dir_ / "OTHER.TXT"), "other");
  ASSERT_EQ(image.LastExtract.PassedOver.size(), 2u);
  EXPECT_EQ(image.LastExtract.PassedOver[0].Path, "\\BUILT.IMG");
  EXPECT_EQ(image.LastExtract.PassedOver[0].Reason, TPassOverReason::ImageFile);
  EXPECT_EQ(image.LastExtract.PassedOver[1].Path, "\\LINK.IMG");
}

// A damaged folder may name two entries alike: the second never replaces the first it wrote.
TEST_F(ExtractTreeTest, TwoEntriesOfOneNameKeepTheFirstAndReportTheSecond) {
  TFat12Builder disk;
  const int root = TFat12Builder::RootDir;
  disk.AddFile(root, File("TWICE   TXT"), "first");
  disk.AddFile(root, File("TWICE   TXT"), "second");
  const int sub = disk.AddDir(root, File("SUB        "));
  disk.AddFile(sub, File("A       TXT"), "a");
  const int again = disk.AddDir(root, File("SUB        "));
  disk.AddFile(again, File("A       TXT"), "would replace a");
  const TExtractReport report = Extract(disk, dir_ / "out");

  EXPECT_EQ(Text(Out("TWICE.TXT")), "first");
  EXPECT_EQ(Text(Out("SUB/A.TXT")), "a");
  ASSERT_EQ(report.PassedOver.size(), 2u);
  EXPECT_EQ(report.PassedOver[0].Path, "\\TWICE.TXT");
  EXPECT_EQ(report.PassedOver[0].Reason, TPassOverReason::NameTaken);
  EXPECT_EQ(report.PassedOver[1].Path, "\\SUB");
  EXPECT_EQ(report.PassedOver[1].Reason, TPassOverReason::NameTaken);
  // The second SUB is not merged into the first: its A.TXT is counted below it and never reaches
  // SUB/A.TXT.
  EXPECT_EQ(report.PassedOver[1].Below, 1u);
}

TEST_F(ExtractTreeTest, TheTotalCountsEveryFileOfACrossLinkedChain) {
  TFat12Builder disk;
  const int root = TFat12Builder::RootDir;
  TEntry shared = File("SHARED     ");
  // One chain of 2000 clusters, 1,024,000 bytes, named by every entry added below.
  shared.firstCluster = disk.AllocateChain(2000);
  shared.size = 2000 * 512;
  for (int i = 0; i < 224; ++i) {
    shared.shortName = "SHARE" + std::to_string(100 + i) + "   ";
    disk.AddEntry(root, shared);
  }
  TFloppyImg image;
  ASSERT_EQ(testing::LoadBuilt(image, disk, dir_), LoadedRaw);
  // Each entry counts in full though all share one chain: 224 × 1,024,000 = 229,376,000 bytes, a
  // sum over entries rather than clusters.
  EXPECT_EQ(ExtractTotalBytes(image, *image.Root, HandleSize(image.ImageHandle)), 224ull * 2000 * 512);
}

TEST(FolderStack, HoldsFewDescriptorsAtAnyDepthAndNoticesAMovedFolder) {
  TScratchDir dir;
  // Counts entries in /proc/self/fd; the iterator's own descriptor is included in every count, so
  // differences between counts stay exact.
  auto openDescriptors = [] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  const int base = open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(base, 0);
  const size_t before = openDescriptors();
  {
    TFolderStack folders(base);
    for (int depth = 0; depth < 100; ++depth) ASSERT_TRUE(folders.Enter("d")) << depth;
    // At depth 100 only MaxOpenLevels more descriptors are open, not one per level.
    EXPECT_EQ(openDescriptors(), before + TFolderStack::MaxOpenLevels);
    // The third level, long closed, is replaced by another folder of the same name.
    ASSERT_EQ(rename((dir / "d/d/d").c_str(), (dir / "moved").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "d/d/d").c_str(), 0700), 0);
    while (folders.Depth() > 100 - TFolderStack::MaxOpenLevels) {
      ASSERT_GE(folders.Current(), 0) << "still open: " << folders.Depth();
      folders.Leave();
    }
    // Below the open levels, a level must be found again through the replaced third folder;
    // Current gives -1 with ESTALE rather than a descriptor for the wrong folder.
    EXPECT_EQ(folders.Current(), -1) << "found again only as the folder that was entered";
    EXPECT_EQ(errno, ESTALE);
    while (folders.Depth() > 2) folders.Leave();
    EXPECT_GE(folders.Current(), 0);
    EXPECT_LE(openDescriptors(), before + 2);
  }
  // Leaving the scope closes what the stack still held; base is not among them and is closed by
  // the test.
  EXPECT_EQ(openDescriptors(), before);
  close(base);
}

}  // namespace
}  // namespace dravik
