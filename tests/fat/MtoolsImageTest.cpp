// Images written by mkfs.fat and mtools: the tree must be exactly what mtools put there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "TestSupport.h"
#include "fat/Listing.h"
#include "platform/GbkText.h"

namespace dravik {
namespace {

using testing::RunCommand;
using testing::TScratchDir;

// One node's facts as read back. For folders, size is stored as 0 because only files' sizes are
// compared.
struct TExpected {
  bool dir;
  uint16_t attr;
  int32_t size;
  std::string written;  // "YYYY-MM-DD HH:MM:SS", or empty when not checked
};

// ASSERT inside a void helper only returns from the helper: the test is marked failed but the
// caller keeps running. The message names the program and its first argument.
void RunOk(const std::vector<std::string>& argv) {
  testing::TCommandResult r = RunCommand(argv);
  ASSERT_EQ(r.exitCode, 0) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << ": " << r.err;
}

// Each part is taken modulo its field's width, so the text is always 19 characters and fits the
// buffer. Example: stamp parts 2005/7/12 9:5:0 give "2005-07-12 09:05:00".
std::string StampText(uint32_t stamp) {
  TDateParts p = SplitDosStamp(stamp);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", p.Year % 10000u, p.Month % 100u, p.Day % 100u,
                p.Hour % 100u, p.Minute % 100u, p.Second % 100u);
  return text;
}

class MtoolsImageTest : public ::testing::Test {
 protected:
  // Skips when either tool is absent. Setting MTOOLS_SKIP_CHECK turns off mtools' consistency
  // checks on the image. TZ=UTC with tzset makes touch's stamps and the times mtools stores agree
  // with the wall-clock text compared later.
  void SetUp() override {
    if (!testing::HaveProgram("mkfs.fat") || !testing::HaveProgram("mcopy"))
      GTEST_SKIP() << "dosfstools and mtools are needed (test.sh installs them)";
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    setenv("TZ", "UTC", 1);
    tzset();
    image_ = dir_ / "disk.img";
    // Creates a fresh 1440 KB image with a volume label for each test.
    RunOk({"mkfs.fat", "-C", "-n", "MTOOLS", image_, "1440"});
  }

  // Makes a local file of `size` bytes written at `stamp` and copies it into the image.
  void Copy(const std::string& target, size_t size, const std::string& stamp) {
    // The same local file is rewritten for every copy, so each call sets its own size and stamp.
    const std::string local = dir_ / "upload";
    testing::WriteFile(local, std::vector<uint8_t>(size, 'z'));
    RunOk({"touch", "-d", stamp, local});
    // -m keeps the local modification time, -o overwrites without asking, and the "::" prefix
    // names a path inside the image.
    RunOk({"mcopy", "-m", "-o", "-i", image_, local, "::" + target});
  }

  // Walks every node in list order and skips the root, which has no parent. Each node is keyed by
  // its '/' path without the leading separator, converted from GBK to UTF-8 to match the literal
  // keys.
  std::map<std::string, TExpected> Tree() {
    TFloppyImg image;
    EXPECT_EQ(image.LoadImage(image_), LoadedRaw);
    std::map<std::string, TExpected> tree;
    ForEachInListOrder(image.Root.get(), [&tree](const TDirTreeNode& n) {
      if (n.Parent == nullptr) return;
      tree[GbkToUtf8(NodePath(n, '/').substr(1))] = {n.IsFolder(), n.Attr, n.IsFolder() ? 0 : n.Size, StampText(n.WriteStamp)};
    });
    return tree;
  }

  TScratchDir dir_;
  std::string image_;
};

// Clearing the archive bit leaves README.TXT at 0x00, and +r +h +s on IO.SYS gives 0x27 with the
// archive bit kept. The deleted gone.txt must not appear, and an 8.3-sized lower-case name reads
// back upper-case.
TEST_F(MtoolsImageTest, TreeEqualsWhatMtoolsWrote) {
  RunOk({"mmd", "-i", image_, "::/Docs", "::/Docs/Nested Folder", "::/中文目录"});
  Copy("/README.TXT", 1234, "2005-07-12 09:05:00");
  // A lower-case name that fits 8.3 is stored without a long name and reads upper-case.
  Copy("/readme2.txt", 10, "2010-01-02 03:04:06");
  Copy("/IO.SYS", 3000, "1994-05-31 06:22:00");
  Copy("/A rather long file name.document", 0, "2020-02-29 23:59:58");
  Copy("/中文文件.txt", 513, "2003-03-08 14:30:44");
  Copy("/中文目录/说明.txt", 77, "2003-03-08 14:30:44");
  Copy("/Docs/Nested Folder/deep.bin", 4096, "1999-12-31 23:59:58");
  for (int i = 0; i < 30; ++i)  // more entries than one cluster of the folder holds
    Copy("/Docs/Document number " + std::to_string(i) + ".txt", static_cast<size_t>(i), "2001-09-09 01:46:40");
  Copy("/gone.txt", 5, "2001-01-01 00:00:00");
  RunOk({"mdel", "-i", image_, "::/gone.txt"});
  RunOk({"mattrib", "-i", image_, "+r", "+h", "+s", "::/IO.SYS"});
  RunOk({"mattrib", "-i", image_, "-a", "::/README.TXT"});

  std::map<std::string, TExpected> expected = {
      {"README.TXT", {false, 0x00, 1234, "2005-07-12 09:05:00"}},
      {"README2.TXT", {false, 0x20, 10, "2010-01-02 03:04:06"}},
      {"IO.SYS", {false, 0x27, 3000, "1994-05-31 06:22:00"}},
      {"A rather long file name.document", {false, 0x20, 0, "2020-02-29 23:59:58"}},
      {"中文文件.txt", {false, 0x20, 513, "2003-03-08 14:30:44"}},
      {"中文目录/说明.txt", {false, 0x20, 77, "2003-03-08 14:30:44"}},
      {"Docs/Nested Folder/DEEP.BIN", {false, 0x20, 4096, "1999-12-31 23:59:58"}},
  };
  for (int i = 0; i < 30; ++i)
    expected["Docs/Document number " + std::to_string(i) + ".txt"] = {false, 0x20, i, "2001-09-09 01:46:40"};
  std::map<std::string, TExpected> tree = Tree();
  // Folders are only checked for kind and the 0x10 bit, then removed, so that the size check below
  // counts files alone.
  for (const char* folder : {"Docs", "Docs/Nested Folder", "中文目录"}) {
    ASSERT_TRUE(tree.count(folder)) << folder;
    EXPECT_TRUE(tree[folder].dir) << folder;
    EXPECT_EQ(tree[folder].attr & 0x10, 0x10) << folder;
    tree.erase(folder);
  }
  // Equal counts together with the per-path lookups mean no extra entry, such as the deleted
  // gone.txt, was read.
  ASSERT_EQ(tree.size(), expected.size());
  for (const auto& [path, want] : expected) {
    ASSERT_TRUE(tree.count(path)) << path;
    const TExpected& got = tree[path];
    EXPECT_EQ(got.dir, want.dir) << path;
    EXPECT_EQ(got.attr, want.attr) << path;
    EXPECT_EQ(got.size, want.size) << path;
    EXPECT_EQ(got.written, want.written) << path;
  }
}

TEST_F(MtoolsImageTest, FolderSlotCountsFollowTheirClusters) {
  RunOk({"mmd", "-i", image_, "::/BIG"});
  for (int i = 0; i < 40; ++i) Copy("/BIG/F" + std::to_string(i) + ".TXT", 1, "2001-01-01 00:00:00");
  TFloppyImg image;
  ASSERT_EQ(image.LoadImage(image_), LoadedRaw);
  // Relies on BIG being the root's first child node.
  const TDirTreeNode* big = image.Root->FirstChild.get();
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->Name, "BIG");
  // The 40 files plus the two dot entries make 42 slots. At 16 slots per cluster that needs 3
  // clusters, and the folder's size is the slot count 3 × 16 = 48.
  EXPECT_EQ(big->Size, 48) << "42 entries need three clusters of 16";
  EXPECT_EQ(testing::ChildNames(*big).size(), 40u);
}

// Every path below root with its kind, bytes and modification time.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  // Keys are paths relative to root. Each value joins the kind, the mtime in seconds and, for
  // regular files, the whole content, so one string comparison checks all three. lstat does not
  // follow links.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat st {};
    lstat(entry.path().c_str(), &st);
    std::string facts = S_ISDIR(st.st_mode) ? "dir" : "file";
    facts += " mtime=" + std::to_string(st.st_mtim.tv_sec);
    if (S_ISREG(st.st_mode)) {
      std::vector<uint8_t> bytes = testing::ReadFile(entry.path());
      facts += " bytes=" + std::string(bytes.begin(), bytes.end());
    }
    files[std::filesystem::relative(entry.path(), root)] = facts;
  }
  return files;
}

TEST_F(MtoolsImageTest, ExtractionEqualsWhatMtoolsExtracts) {
  RunOk({"mmd", "-i", image_, "::/Docs", "::/Docs/Nested Folder", "::/中文目录", "::/EMPTY"});
  Copy("/README.TXT", 1234, "2005-07-12 09:05:00");
  Copy("/A rather long file name.document", 0, "2020-02-29 23:59:58");
  Copy("/中文目录/说明.txt", 77, "2003-03-08 14:30:44");
  Copy("/Docs/Nested Folder/Deep File.bin", 4096, "1999-12-31 23:59:58");
  for (int i = 0; i < 30; ++i)
    Copy("/Docs/Document number " + std::to_string(i) + ".txt", static_cast<size_t>(i * 100), "2001-09-09 01:46:40");
  RunOk({"mattrib", "-i", image_, "+r", "::/README.TXT"});

  const std::string reference = dir_ / "reference";
  const std::string ours = dir_ / "ours";
  ASSERT_EQ(mkdir(reference.c_str(), 0755), 0);
  // -s copies recursively, -p keeps attributes and -m keeps modification times. "::*" takes every
  // entry of the image's root.
  RunOk({"mcopy", "-s", "-p", "-m", "-i", image_, "::*", reference + "/"});
  TFloppyImg image;
  ASSERT_EQ(image.LoadImage(image_), LoadedRaw);
  image.ExtractTree(image.Root.get(), ours);

  std::map<std::string, std::string> expected = Snapshot(reference);
  std::map<std::string, std::string> got = Snapshot(ours);
  ASSERT_EQ(got.size(), expected.size());
  for (const auto& [path, facts] : expected) {
    ASSERT_TRUE(got.count(path)) << path;
    // Only the first 80 characters are printed, since facts include the whole file content.
    EXPECT_TRUE(got[path] == facts) << path << "\n ours: " << got[path].substr(0, 80) << "\n mtools: " << facts.substr(0, 80);
  }
  // mcopy keeps no read-only bit on Linux; the extraction does.
  struct stat st {};
  ASSERT_EQ(stat((ours + "/README.TXT").c_str(), &st), 0);
  // All three write bits (0222) must be clear on the extracted read-only file.
  EXPECT_EQ(st.st_mode & 0222, 0u);
}

}  // namespace
}  // namespace dravik
