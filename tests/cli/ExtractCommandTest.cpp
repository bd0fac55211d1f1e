// dravik-cli extract where users meet its limits: the image in the target folder, a folder the
// user cannot write, a file system too small, deep trees under a low descriptor limit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "TestSupport.h"
#include "fixtures/Fat12Builder.h"
#include "fixtures/ImageWriters.h"

namespace dravik {
namespace {

using fixtures::TEntry;
using fixtures::TFat12Builder;
using testing::RunCommand;
using testing::TCommandResult;
using testing::TScratchDir;

const std::string Cli = DRAVIK_CLI;
constexpr int Root = TFat12Builder::RootDir;

// A live entry with no data of its own; AddFile or AddDir attaches its contents.
TEntry Entry(const std::string& shortName, std::u16string longName = u"") {
  TEntry e;
  e.shortName = shortName;
  e.longName = std::move(longName);
  return e;
}

// Reads a whole file into a string, for comparing extracted contents.
std::string Text(const std::string& path) {
  std::vector<uint8_t> bytes = testing::ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

// Counts lines holding part; the loop only sees text up to the last '\n', so a final line without
// one is never counted.
size_t CountLines(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    if (text.substr(start, end - start).find(part) != std::string::npos) ++n;
  return n;
}

TEST(CliExtract, NeverReplacesTheImageItReadsAndSaysSo) {
  TFat12Builder disk;
  disk.AddFile(Root, Entry("VICTIM  IMG", u"victim.img"), "22 bytes of a file....");
  disk.AddFile(Root, Entry("TRACK   IMG", u"track.img"), "would replace the compressed image");
  disk.AddFile(Root, Entry("KEPT    TXT"), "kept");
  const std::vector<uint8_t> raw = disk.Build();
  // The same disk in a second, compressed image form, so the guard must hold for a file that is
  // not a raw copy of the disk.
  const std::vector<uint8_t> track = fixtures::WriteTrackImage(raw, 18, 79);
  // Each image is placed in the very folder the extraction writes to, under a name that a file on
  // the disk also has.
  for (const auto& [name, bytes] : {std::pair{"victim.img", raw}, std::pair{"track.img", track}}) {
    TScratchDir dir;
    testing::WriteFile(dir / name, bytes);
    TCommandResult r = RunCommand({Cli, "extract", dir / name, dir.Path()});
    EXPECT_EQ(r.exitCode, 1) << name;
    // Exactly one refusal line, naming the file by its path on the disk, not one per attempt.
    EXPECT_EQ(CountLines(r.err, std::string("\\") + name + ": not extracted: its name reaches the image"), 1u)
        << r.err;
    // The image keeps its bytes, so the file on the disk was never written over it.
    EXPECT_TRUE(testing::ReadFile(dir / name) == bytes) << name;
    EXPECT_EQ(Text(dir / "KEPT.TXT"), "kept") << "the rest goes on";
  }
}

TEST(CliExtract, ReportsEachNodePassedOverAndTheTotal) {
  TFat12Builder disk;
  // A folder whose long name is ".." would resolve to the parent; it and the one file in it are
  // both passed over, and its line says "nor the 1 " for the node below.
  const int dots = disk.AddDir(Root, Entry("DOTS~1     ", u".."));
  disk.AddFile(dots, Entry("ESCAPE  TXT"), "escaped");
  // A '/' inside a long name is refused as well.
  disk.AddFile(Root, Entry("SLASH~1 TXT", u"a/b.txt"), "slash");
  // A name with control characters is extracted under that exact name.
  disk.AddFile(Root, Entry("ESC~1   TXT", u"\x1B]0;title\x07.txt"), "bell");
  disk.AddFile(Root, Entry("GOOD    TXT"), "good");
  TScratchDir dir;
  disk.WriteTo(dir / "disk.img");
  TCommandResult r = RunCommand({Cli, "extract", dir / "disk.img", dir / "out"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(CountLines(r.err, "not extracted"), 2u) << r.err;
  EXPECT_EQ(CountLines(r.err, "dravik-cli: \\..: not extracted: its name would reach outside its folder (nor the 1 "),
            1u)
      << r.err;
  EXPECT_EQ(CountLines(r.err, "dravik-cli: \\a/b.txt: not extracted"), 1u) << r.err;
  // Totals count only nodes not refused: GOOD.TXT and the bell file, 4 + 4 = 8 bytes of 8; the 7
  // and 5 bytes of the refused files are in neither figure.
  EXPECT_EQ(CountLines(r.err, "extracted 2 files and 0 folders, 8 bytes of 8"), 1u) << r.err;
  EXPECT_EQ(Text(dir / "out/GOOD.TXT"), "good");
  EXPECT_EQ(Text(dir / "out/\x1B]0;title\x07.txt"), "bell") << "the file keeps its name; only output escapes it";
}

TEST(CliExtract, AFolderTheUserCannotWriteIsAnError) {
  // The command runs under uid and gid 65534, which only root can switch to.
  if (geteuid() != 0) GTEST_SKIP() << "runs the command as nobody, which needs root";
  TScratchDir dir;
  // Mode 0755 lets the other user reach the folders made below the scratch folder.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  TFat12Builder disk;
  disk.AddFile(Root, Entry("README  TXT"), "text");
  disk.WriteTo(dir / "disk.img");
  // The working folder must belong to the user who runs the command.
  ASSERT_EQ(mkdir((dir / "tmp").c_str(), 0700), 0);
  ASSERT_EQ(chown((dir / "tmp").c_str(), 65534, 65534), 0);
  // locked belongs to the running user but has mode 0555, so even its owner cannot create files in
  // it.
  ASSERT_EQ(mkdir((dir / "locked").c_str(), 0555), 0);
  ASSERT_EQ(chown((dir / "locked").c_str(), 65534, 65534), 0);
  // roots belongs to root with 0755: the other user can write neither into it nor a new folder
  // roots/new inside it.
  ASSERT_EQ(mkdir((dir / "roots").c_str(), 0755), 0);
  auto asNobody = [&](const std::string& folder) {
    // setpriv drops to uid and gid 65534 with no extra groups, and env points TMPDIR at the folder
    // that user owns.
    return RunCommand({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env", "TMPDIR=" + (dir / "tmp"),
                       Cli, "extract", dir / "disk.img", folder});
  };
  // Each of the three folders must fail with the system's Permission denied text and leave no
  // README.TXT.
  for (const std::string& folder : {dir / "locked", dir / "roots", dir / "roots/new"}) {
    TCommandResult r = asNobody(folder);
    EXPECT_EQ(r.exitCode, 1) << folder;
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(folder + "/README.TXT"));
  }
  struct stat st {};
  ASSERT_EQ(stat((dir / "locked").c_str(), &st), 0);
  // The extraction does not change the folder's mode to get in.
  EXPECT_EQ(st.st_mode & 07777, 0555u) << "the user's own folder keeps its permissions";
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0755), 0);
  // Once the folder is writable, the same run succeeds, so the earlier failures came from
  // permissions alone.
  EXPECT_EQ(asNobody(dir / "locked").exitCode, 0);
  EXPECT_EQ(Text(dir / "locked/README.TXT"), "text");
}

TEST(CliExtract, WhatDoesNotFitIsNotStarted) {
  TScratchDir dir;
  const std::string small = dir / "small";
  testing::TSmallFileSystem fileSystem(small, "256k");
  if (!fileSystem.Ready()) GTEST_SKIP() << "mounts a small file system, which needs root";
  // Eight entries share one chain of 100 KB: 800 KB to write from a disk that holds 100 KB.
  TFat12Builder disk;
  TEntry shared = Entry("SHARED0    ");
  // A chain of 200 clusters of 512 bytes is 102400 bytes, and each of the eight entries points at
  // it.
  shared.firstCluster = disk.AllocateChain(200);
  shared.size = 200 * 512;
  for (char i = '0'; i < '8'; ++i) {
    // Index 6 is the digit in SHARED0, so the entries are SHARED0 to SHARED7; 8 * 102400 = 819200
    // bytes needed against the 262144 free.
    shared.shortName[6] = i;
    disk.AddEntry(Root, shared);
  }
  disk.WriteTo(dir / "disk.img");
  TCommandResult r = RunCommand({Cli, "extract", dir / "disk.img", small + "/out"});
  // Checked before Unmount, which would leave only the mount point's own folder to look at.
  const bool empty = std::filesystem::is_empty(small);
  fileSystem.Unmount();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("not enough free space: the extraction needs 819200 bytes, 262144 bytes are free"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(empty) << "nothing written, not even the folder";
}

// A file-size limit fails the one file that passes it, as a full disk would, instead of ending the
// program without a word: the part written is removed and the run goes on.
TEST(CliExtract, AFileSizeLimitFailsTheFileThatPassesItAndTheRunGoesOn) {
  TFat12Builder disk;
  // Refused for its name before anything is written, so its 24 bytes are in no total.
  disk.AddFile(Root, Entry("A~1     TXT", u"a/b.txt"), "its name reaches outside");
  disk.AddFile(Root, Entry("LARGE   BIN"), std::string(40000, 'x'));
  disk.AddFile(Root, Entry("SMALL   TXT"), "small");
  TScratchDir dir;
  disk.WriteTo(dir / "disk.img");
  // The shell sets the file-size limit and then execs the program, $0 being the program and $@ its
  // arguments; 16 blocks, 8192 or 16384 bytes by the shell's block size, lie between SMALL.TXT's 5
  // bytes and LARGE.BIN's 40000.
  TCommandResult r = RunCommand({"sh", "-c", "ulimit -f 16 && exec \"$0\" \"$@\"", Cli, "extract", dir / "disk.img",
                                 dir / "out"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(CountLines(r.err, "\\a/b.txt: not extracted: its name would reach outside its folder"), 1u) << r.err;
  EXPECT_NE(r.err.find("LARGE.BIN"), std::string::npos) << r.err;
  // 1 file of 5 bytes out of 40005 = 40000 + 5: LARGE.BIN counts toward the total but not toward
  // what was extracted.
  EXPECT_NE(r.err.find("extracted 1 file and 0 folders, 5 bytes of 40005"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out/LARGE.BIN")) << "no part of it is left";
  EXPECT_TRUE(std::filesystem::exists(dir / "out/SMALL.TXT"));
}

TEST(CliExtract, AFileThatRunsOutOfSpaceIsRemovedAndNotCounted) {
  TScratchDir dir;
  const std::string small = dir / "small";
  // 64 KiB of free space, with each file taking a 4 KiB page of it, so not every file fits.
  testing::TSmallFileSystem fileSystem(small, "64k");
  if (!fileSystem.Ready()) GTEST_SKIP() << "mounts a small file system, which needs root";
  // 41 files of 600 bytes: 24,600 bytes fit the 64 KiB free, but each file takes a 4 KiB page.
  constexpr int Files = 41;
  const std::string content(600, 'x');
  TFat12Builder disk;
  for (int i = 0; i < Files; ++i) {
    char name[12];
    std::snprintf(name, sizeof name, "F%02d     TXT", i);
    disk.AddFile(Root, Entry(name), content);
  }
  disk.WriteTo(dir / "disk.img");
  TCommandResult r = RunCommand({Cli, "extract", dir / "disk.img", small + "/out"});
  // whole counts files with exactly the 600 bytes; other counts anything else, such as an empty or
  // cut-off file left behind.
  size_t whole = 0, other = 0;
  // Read before Unmount, while the small file system is still there.
  for (const auto& entry : std::filesystem::directory_iterator(small + "/out"))
    (std::filesystem::file_size(entry.path()) == content.size() && Text(entry.path().string()) == content ? whole : other)++;
  fileSystem.Unmount();
  const size_t failed = CountLines(r.err, ": not extracted: cannot write it whole (the part written is removed): No space left on device");
  EXPECT_EQ(r.exitCode, 1);
  ASSERT_GT(failed, 0u) << r.err;
  ASSERT_GT(whole, 0u) << r.err;
  // Every file is either extracted whole or reported once as failed; none goes missing from both
  // counts.
  EXPECT_EQ(whole + failed, static_cast<size_t>(Files)) << r.err;
  EXPECT_EQ(other, 0u) << "no empty or partial file stays behind";
  // The total is 41 * 600 = 24600 bytes; the trailing '\n' makes the match exact, so no larger
  // number can pass as a prefix.
  EXPECT_NE(r.err.find("extracted " + std::to_string(whole) + " files and 0 folders, " +
                       std::to_string(whole * content.size()) + " bytes of " + std::to_string(Files * content.size()) +
                       "\n"),
            std::string::npos)
      << r.err;
}

TEST(CliExtract, DepthIsNotBoundByTheDescriptorLimit) {
  constexpr int Depth = 120;
  TFat12Builder disk;
  int folder = Root;
  // Each new folder is named D and goes inside the previous one, 120 levels deep.
  for (int i = 0; i < Depth; ++i) folder = disk.AddDir(folder, Entry("D          "));
  disk.AddFile(folder, Entry("DEEPEST TXT"), "bottom");
  TScratchDir dir;
  disk.WriteTo(dir / "deep.img");
  // Sets the open-descriptor limit in the shell and then execs the program with the remaining
  // arguments.
  auto extractWithLimit = [&](int limit, const std::string& out) {
    return RunCommand({"sh", "-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\" \"$@\"", Cli, "extract",
                       dir / "deep.img", out});
  };
  // 24 descriptors are far fewer than 120 levels, so the extraction cannot keep one open per
  // level.
  TCommandResult r = extractWithLimit(24, dir / "out");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::string deepest = dir / "out";
  for (int i = 0; i < Depth; ++i) deepest += "/D";
  EXPECT_EQ(Text(deepest + "/DEEPEST.TXT"), "bottom");
  // 1 file of 6 bytes ("bottom") and all 120 folders were made.
  EXPECT_NE(r.err.find("extracted 1 file and 120 folders, 6 bytes of 6"), std::string::npos) << r.err;

  // Too few descriptors for even one level below the top: said, not silent.
  r = extractWithLimit(6, dir / "starved");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find(": not extracted: cannot create it: Too many open files (nor the "), std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace dravik
