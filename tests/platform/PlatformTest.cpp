// The POSIX platform layer: descriptors, same-file test, working folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/FileHandle.h"
#include "platform/SameFile.h"
#include "platform/WorkFolder.h"

namespace dravik {
namespace {

using testing::TScratchDir;

TEST(FileHandle, NeverHandsOutAStandardStreamDescriptor) {
  TScratchDir dir;
  testing::WriteFile(dir / "f", {1, 2, 3});
  // Standard input is kept in a duplicate and put back right after the open, before any assertion
  // could end the test with descriptor 0 still closed.
  int savedStdin = dup(0);
  ASSERT_GE(savedStdin, 0);
  close(0);  // as when a program starts with standard input closed
  int error = 0;
  // With 0 closed, 0 is the lowest free descriptor, which a plain open would hand out; the handle
  // must still come out as 3 or above.
  THandle h = OpenForReading(dir / "f", &error);
  dup2(savedStdin, 0);
  close(savedStdin);
  ASSERT_GE(h, 3);
  // The descriptor must also be marked close-on-exec.
  EXPECT_NE(fcntl(h, F_GETFD) & FD_CLOEXEC, 0);
  uint8_t bytes[8] = {};
  // Reading 8 bytes from offset 1 of the three-byte file returns the 2 bytes that remain.
  EXPECT_EQ(ReadAt(h, 1, bytes, sizeof bytes), 2u);
  EXPECT_EQ(bytes[0], 2);
  CloseHandle(h);
  // CloseHandle resets the variable it is given.
  EXPECT_EQ(h, NoHandle);
}

TEST(FileHandle, RefusesWhatIsNotAFileWithoutBlocking) {
  TScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  int error = 0;
  EXPECT_EQ(OpenForReading(dir / "fifo", &error), FailedHandle);  // would block without O_NONBLOCK
  // A FIFO is refused with EINVAL, a directory with EISDIR, and a missing path keeps ENOENT.
  EXPECT_EQ(error, EINVAL);
  EXPECT_EQ(OpenForReading(dir.Path(), &error), FailedHandle);
  EXPECT_EQ(error, EISDIR);
  EXPECT_EQ(OpenForReading(dir / "missing", &error), FailedHandle);
  EXPECT_EQ(error, ENOENT);
  THandle failed = FailedHandle;
  CloseHandle(failed);
  // Closing FailedHandle leaves the variable as it was.
  EXPECT_EQ(failed, FailedHandle);
}

TEST(SameFile, RecognisesOtherPathFormsAndHardLinks) {
  TScratchDir dir;
  testing::WriteFile(dir / "a.img", {0});
  testing::WriteFile(dir / "b.img", {0});
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
  ASSERT_EQ(link((dir / "a.img").c_str(), (dir / "sub/hard.img").c_str()), 0);
  // The ".." form reaches a.img by another path, and the hard link shares its file, so both count
  // as the same; a missing path counts as different.
  EXPECT_TRUE(IsSameFile(dir / "a.img", dir / "sub/../a.img"));
  EXPECT_TRUE(IsSameFile(dir / "a.img", dir / "sub/hard.img"));
  EXPECT_FALSE(IsSameFile(dir / "a.img", dir / "b.img"));
  EXPECT_FALSE(IsSameFile(dir / "a.img", dir / "missing"));
  int error = 0;
  THandle h = OpenForReading(dir / "a.img", &error);
  // The handle form compares an open file with a path.
  EXPECT_TRUE(IsSameFile(h, dir / "sub/hard.img"));
  EXPECT_FALSE(IsSameFile(h, dir / "b.img"));
  CloseHandle(h);
}

// The temporary and cache folders point into a scratch folder; the user's own are never touched.
class WorkFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"TMPDIR", "XDG_CACHE_HOME", "HOME"}) {
      const char* value = std::getenv(name);
      // The had flag keeps a variable that was set to an empty value apart from one that was
      // unset, so TearDown puts each back as it found it.
      saved_.push_back({name, value != nullptr, value != nullptr ? value : ""});
    }
    // The trailing "//" must not show up in the folder path, as the next test checks.
    setenv("TMPDIR", (tmp_.Path() + "//").c_str(), 1);
    setenv("XDG_CACHE_HOME", (tmp_ / "cache").c_str(), 1);
    // HOME is unset so that removing XDG_CACHE_HOME later ends in the refusal the test expects.
    unsetenv("HOME");
  }
  void TearDown() override {
    for (const TSaved& v : saved_) {
      if (v.had)
        setenv(v.name.c_str(), v.value.c_str(), 1);
      else
        unsetenv(v.name.c_str());
    }
  }
  struct TSaved {
    std::string name;
    bool had;
    std::string value;
  };
  TScratchDir tmp_;
  std::vector<TSaved> saved_;
};

TEST_F(WorkFolderTest, CreatesAPrivateFolderAndKeepsAnExistingOne) {
  TWorkFolder folder = PrepareWorkFolder();
  EXPECT_EQ(folder.Error, "");
  EXPECT_EQ(folder.Path, tmp_ / "~DiskImage~");
  struct stat st {};
  ASSERT_EQ(lstat(folder.Path.c_str(), &st), 0);
  // Only the owner may read, write or enter the folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  testing::WriteFile(folder.Path + "/a.img", {7});
  // A second call finds the folder already there, reports no error and leaves its contents alone.
  EXPECT_EQ(PrepareWorkFolder().Error, "");
  EXPECT_EQ(testing::ReadFile(folder.Path + "/a.img"), std::vector<uint8_t>{7});
}

TEST_F(WorkFolderTest, RefusesASymbolicLinkAndPassesAFolderOfAnotherUserForItsOwn) {
  ASSERT_EQ(mkdir((tmp_ / "elsewhere").c_str(), 0700), 0);
  ASSERT_EQ(symlink((tmp_ / "elsewhere").c_str(), (tmp_ / "~DiskImage~").c_str()), 0);
  // A symbolic link at the folder's name is refused whatever user runs the test; only the rest
  // needs root.
  EXPECT_NE(PrepareWorkFolder().Error.find("symbolic link"), std::string::npos);

  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  ASSERT_EQ(unlink((tmp_ / "~DiskImage~").c_str()), 0);
  ASSERT_EQ(mkdir((tmp_ / "~DiskImage~").c_str(), 0700), 0);
  // Once the folder belongs to another uid, a per-user name ending in our effective uid is used
  // instead.
  ASSERT_EQ(chown((tmp_ / "~DiskImage~").c_str(), 65534, 65534), 0);
  const TWorkFolder own = PrepareWorkFolder();
  EXPECT_EQ(own.Error, "");
  EXPECT_EQ(own.Path, tmp_ / ("~DiskImage~-" + std::to_string(geteuid())));
  // Both names another user's: the cache folder, and without one, the refusal.
  ASSERT_EQ(chown(own.Path.c_str(), 65534, 65534), 0);
  // With both names taken by another user, the folder goes under XDG_CACHE_HOME, inside dravik.
  EXPECT_EQ(PrepareWorkFolder().Path, tmp_ / "cache/dravik/~DiskImage~");
  // cacheHome is kept so XDG_CACHE_HOME can be set again below.
  const std::string cacheHome = tmp_ / "cache";
  unsetenv("XDG_CACHE_HOME");
  EXPECT_NE(PrepareWorkFolder().Error.find("another user"), std::string::npos);

  // The cache folder's "dravik" is held to the same rules: our own open one is made private, and
  // a link or another user's folder there is refused, naming both places tried.
  setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
  const std::string parent = cacheHome + "/dravik";
  // An open 0777 dravik folder of our own is narrowed to 0700 rather than refused.
  ASSERT_EQ(chmod(parent.c_str(), 0777), 0);
  EXPECT_EQ(PrepareWorkFolder().Error, "");
  struct stat st {};
  ASSERT_EQ(lstat(parent.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::filesystem::remove_all(parent);
  ASSERT_EQ(mkdir((tmp_ / "elsewhere/inside").c_str(), 0777), 0);
  // The cache parent is replaced by a link into elsewhere.
  ASSERT_EQ(symlink((tmp_ / "elsewhere/inside").c_str(), parent.c_str()), 0);
  TWorkFolder refused = PrepareWorkFolder();
  // The error names both places tried: the per-user folder and the cache parent.
  EXPECT_NE(refused.Error.find("~DiskImage~-" + std::to_string(geteuid()) + ": refusing"), std::string::npos)
      << refused.Error;
  EXPECT_NE(refused.Error.find("cache/dravik: refusing a working folder that is a symbolic link"), std::string::npos)
      << refused.Error;
  // The link's target stays empty, so nothing was created through it.
  EXPECT_TRUE(std::filesystem::is_empty(tmp_ / "elsewhere/inside")) << "written through the link";
  ASSERT_EQ(unlink(parent.c_str()), 0);
  ASSERT_EQ(mkdir(parent.c_str(), 0777), 0);
  // A real folder owned by another uid is refused as well, and nothing may be created inside it.
  ASSERT_EQ(chown(parent.c_str(), 65534, 65534), 0);
  refused = PrepareWorkFolder();
  EXPECT_NE(refused.Error.find("cache/dravik: refusing a working folder owned by another user"), std::string::npos)
      << refused.Error;
  EXPECT_FALSE(std::filesystem::exists(parent + "/~DiskImage~")) << "made inside another user's folder";
}

}  // namespace
}  // namespace dravik
