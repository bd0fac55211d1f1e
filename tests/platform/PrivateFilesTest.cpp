// The working folder stays private and converted files are always new: a folder that others can
// write to, and a file or link planted under a converted image's name, are never trusted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "TestSupport.h"
#include "platform/FileHandle.h"
#include "platform/FileReplace.h"
#include "platform/WorkFolder.h"

namespace dravik {
namespace {

using testing::TScratchDir;

std::string Text(const std::string& path) {
  const std::vector<uint8_t> bytes = testing::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

struct stat Stat(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(PrivateFiles, AFileMadeToReplaceAnotherIsTheOwnersAloneWhileItIsWritten) {
  TScratchDir dir;
  const mode_t previousMask = umask(0);
  for (const auto& [access, expected] : {std::pair{TNewFileAccess::OwnerOnly, 0600}, std::pair{TNewFileAccess::Usual, 0666}}) {
    std::string tempPath;
    int error = 0;
    const THandle fresh = CreateBeside(dir / "disk.img", tempPath, error, access);
    ASSERT_GT(fresh, 0) << error;
    struct stat st {};
    ASSERT_EQ(fstat(fresh, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(expected));
    DiscardNew(fresh, tempPath);
  }
  umask(previousMask);
}

// Ctrl-C, a hang-up or kill while a new image or map is written takes the new file with it: a
// whole image left beside the old one would fill the user's folder one interruption at a time.
TEST(PrivateFiles, AProgramStoppedWhileItWritesANewFileLeavesNoneBehind) {
  TScratchDir dir;
  testing::WriteFile(dir / "disk.img", {'o', 'l', 'd'});
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string tempPath;
      int error = 0;
      const THandle fresh = CreateBeside(dir / "disk.img", tempPath, error, TNewFileAccess::OwnerOnly);
      if (fresh <= 0 || write(fresh, "new", 3) != 3) _exit(2);
      raise(signal);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << " " << status;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"disk.img"}) << signal;
    EXPECT_EQ(testing::ReadFile(dir / "disk.img"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  }
}

TEST(PrivateFiles, AnOwnWorkingFolderThatOthersCanWriteIsMadePrivate) {
  TScratchDir tmp;
  const std::string work = tmp / "~DiskImage~";
  ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
  ASSERT_EQ(chmod(work.c_str(), 01777), 0);
  TWorkFolder folder;
  {
    const testing::TTemporaryFolderOverride inScratch(tmp.Path());
    folder = PrepareWorkFolder();
  }
  EXPECT_EQ(folder.Error, "");
  EXPECT_EQ(Stat(work).st_mode & 07777, 0700u);
}

TEST(PrivateFiles, CreateFreshNeverWritesIntoWhatStoodUnderTheName) {
  TScratchDir dir;
  testing::WriteFile(dir / "planted", {'p'});
  testing::WriteFile(dir / "target", {'t'});
  ASSERT_EQ(link((dir / "planted").c_str(), (dir / "hard.Im~").c_str()), 0);
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "soft.Im~").c_str()), 0);
  for (const char* name : {"hard.Im~", "soft.Im~"}) {
    int error = 0;
    THandle h = CreateFresh(dir / name, &error);
    ASSERT_GT(h, 0) << name << ": " << error;
    EXPECT_EQ(WriteAt(h, 0, "new", 3), 3u);
    CloseHandle(h);
    EXPECT_EQ(Text(dir / name), "new") << name;
    EXPECT_TRUE(S_ISREG(Stat(dir / name).st_mode)) << name;
    EXPECT_EQ(Stat(dir / name).st_mode & 0777, 0600u) << name;
  }
  EXPECT_EQ(Text(dir / "planted"), "p");
  EXPECT_EQ(Text(dir / "target"), "t");
}

// Another user prepares the working folder of `nobody` and plants TRACK.Im~ in it, then nobody
// opens a compressed track image, whose conversion is named TRACK.Im~.
class PlantedWorkFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "acting as two users needs root";
    if (!testing::HaveProgram("runuser")) GTEST_SKIP() << "runuser is missing";
    ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Shared().c_str(), 0700), 0);
    ASSERT_EQ(chmod(Shared().c_str(), 01777), 0);
    ASSERT_EQ(mkdir(Work().c_str(), 0700), 0);
    testing::WriteFile(dir_ / "track.img", testing::ReadFile(std::string(DRAVIK_SAMPLES) + "/sample-track.img"));
    ASSERT_EQ(chmod((dir_ / "track.img").c_str(), 0644), 0);
    testing::WriteFile(Work() + "/TRACK.Im~", {'p', 'l', 'a', 'n', 't', 'e', 'd'});
    ASSERT_EQ(chmod((Work() + "/TRACK.Im~").c_str(), 0666), 0);
    // The planter keeps a second name, to look at the planted file afterwards.
    ASSERT_EQ(link((Work() + "/TRACK.Im~").c_str(), (dir_ / "kept").c_str()), 0);
  }
  std::string Shared() const { return dir_ / "shared"; }
  std::string Work() const { return Shared() + "/~DiskImage~"; }
  // Without a cache folder of its own, as nobody has none, unless one is given.
  testing::TCommandResult RunAsNobody(const std::string& cacheHome = "") const {
    std::vector<std::string> command = {"runuser", "-u", "nobody", "--", "env", "-u", "XDG_CACHE_HOME",
                                        "HOME=/nonexistent", "TMPDIR=" + Shared()};
    if (!cacheHome.empty()) command.push_back("XDG_CACHE_HOME=" + cacheHome);
    for (const std::string& arg : {std::string(DRAVIK_CLI), std::string("info"), dir_ / "track.img"})
      command.push_back(arg);
    return testing::RunCommand(command);
  }
  // A map beside the working image, another user's (planted) or nobody's own, then nobody's resume
  // of the sample as the drive.
  testing::TCommandResult ResumeAsNobodyWithPlantedMap(const std::string& map, bool nobodysOwnMap = false) const {
    testing::WriteFile(dir_ / "drive.img", testing::ReadFile(std::string(DRAVIK_SAMPLES) + "/sample.img"));
    EXPECT_EQ(chmod((dir_ / "drive.img").c_str(), 0644), 0);
    testing::WriteFile(Work() + "/a.img.map", std::vector<uint8_t>(map.begin(), map.end()));
    EXPECT_EQ(chmod((Work() + "/a.img.map").c_str(), nobodysOwnMap ? 0600 : 0666), 0);
    if (nobodysOwnMap) {
      EXPECT_EQ(chown((Work() + "/a.img.map").c_str(), 65534, 65534), 0);
    }
    return testing::RunCommand({"runuser", "-u", "nobody", "--", "env", "-u", "XDG_CACHE_HOME", "HOME=/nonexistent",
                                "TMPDIR=" + Shared(), DRAVIK_CLI, "read", "--device", dir_ / "drive.img", "--resume"});
  }
  TScratchDir dir_;
};

TEST_F(PlantedWorkFolderTest, AFolderOfAnotherUserIsPassedForOneOfOurOwn) {
  ASSERT_EQ(chmod(Work().c_str(), 01777), 0);
  const testing::TCommandResult run = RunAsNobody();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Text(dir_ / "kept"), "planted");
  EXPECT_EQ(Stat(Work()).st_mode & 07777, 01777u) << "not ours to change";
  const struct stat own = Stat(Work() + "-65534");
  EXPECT_EQ(own.st_uid, 65534u);
  EXPECT_EQ(own.st_mode & 07777, 0700u);

  // A folder of our own name that another user made first is refused as well.
  ASSERT_EQ(chown((Work() + "-65534").c_str(), 0, 0), 0);
  ASSERT_EQ(chmod((Work() + "-65534").c_str(), 0755), 0);
  const testing::TCommandResult taken = RunAsNobody();
  EXPECT_EQ(taken.exitCode, 1);
  EXPECT_NE(taken.err.find("~DiskImage~-65534: refusing a working folder owned by another user"), std::string::npos)
      << taken.err;
}

TEST_F(PlantedWorkFolderTest, AnotherUsersPrivateFolderFileOrLinkIsPassedForOneOfOurOwn) {
  // A private folder, as root leaves it after a read through sudo: closed to everyone else.
  ASSERT_EQ(chmod(Work().c_str(), 0700), 0);
  testing::TCommandResult run = RunAsNobody();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Stat(Work() + "-65534").st_uid, 65534u);
  // A file or a link that someone left under the name in the shared folder.
  std::filesystem::remove_all(Work());
  testing::WriteFile(Work(), {'x'});
  run = RunAsNobody();
  EXPECT_EQ(run.exitCode, 0) << "a file: " << run.err;
  std::filesystem::remove(Work());
  ASSERT_EQ(symlink((dir_ / "elsewhere").c_str(), Work().c_str()), 0);
  run = RunAsNobody();
  EXPECT_EQ(run.exitCode, 0) << "a link: " << run.err;

  // Our own name taken by another user's private folder as well: the user's own cache folder, and
  // where there is none, the refusal by name.
  ASSERT_EQ(chown((Work() + "-65534").c_str(), 0, 0), 0);
  const testing::TCommandResult taken = RunAsNobody();
  EXPECT_EQ(taken.exitCode, 1);
  EXPECT_NE(taken.err.find("~DiskImage~-65534: refusing a working folder owned by another user"), std::string::npos)
      << taken.err;
  ASSERT_EQ(mkdir((dir_ / "cache").c_str(), 0700), 0);
  ASSERT_EQ(chown((dir_ / "cache").c_str(), 65534, 65534), 0);
  run = RunAsNobody(dir_ / "cache");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const struct stat cached = Stat(dir_ / "cache/dravik/~DiskImage~");
  EXPECT_EQ(cached.st_uid, 65534u);
  EXPECT_EQ(cached.st_mode & 07777, 0700u);
}

TEST_F(PlantedWorkFolderTest, AnOwnOpenFolderIsMadePrivateAndThePlantedFileIsReplaced) {
  ASSERT_EQ(chown(Work().c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(Work().c_str(), 0777), 0);
  const testing::TCommandResult run = RunAsNobody();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Stat(Work()).st_mode & 07777, 0700u);
  EXPECT_EQ(Text(dir_ / "kept"), "planted") << "the planted file was written into";
  const struct stat converted = Stat(Work() + "/TRACK.Im~");
  EXPECT_NE(converted.st_ino, Stat(dir_ / "kept").st_ino);
  EXPECT_EQ(converted.st_uid, 65534u);
  EXPECT_EQ(converted.st_mode & 0777, 0600u);
}

TEST_F(PlantedWorkFolderTest, AResumeNeverWritesThroughALinkPlantedAsTheWorkingImage) {
  // nobody's own working folder, left open to others; another user planted a.img as a link to a
  // file of nobody's, with a map that calls every sector not tried.
  ASSERT_EQ(chown(Work().c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(Work().c_str(), 0777), 0);
  const std::vector<uint8_t> victim(2880 * 512, 'v');
  testing::WriteFile(dir_ / "victim", victim);
  ASSERT_EQ(chown((dir_ / "victim").c_str(), 65534, 65534), 0);
  ASSERT_EQ(symlink((dir_ / "victim").c_str(), (Work() + "/a.img").c_str()), 0);
  // With the planted map, and with nobody's own map of an earlier read: the link alone is refused.
  for (const bool nobodysOwnMap : {false, true}) {
    const testing::TCommandResult run = ResumeAsNobodyWithPlantedMap("0 ?\n0 0x168000 ?\n", nobodysOwnMap);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    const std::string refused = (nobodysOwnMap ? "a.img" : "a.img.map") + std::string(": not this user's own file");
    EXPECT_NE(run.err.find(refused), std::string::npos) << run.err;
    EXPECT_TRUE(testing::ReadFile(dir_ / "victim") == victim) << "the linked file was written into";
    EXPECT_TRUE(S_ISLNK(Stat(Work() + "/a.img").st_mode));
  }
}

TEST_F(PlantedWorkFolderTest, AResumeNeverTrustsAMapPlantedBesideTheWorkingImage) {
  // nobody's own read, two sectors bad, in a working folder left open; another user replaced the
  // map with one that calls every sector good, which would end the rescue with the sectors lost.
  ASSERT_EQ(chown(Work().c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(Work().c_str(), 0777), 0);
  std::vector<uint8_t> image = testing::ReadFile(std::string(DRAVIK_SAMPLES) + "/sample.img");
  std::fill_n(image.begin() + 40 * 512, 2 * 512, 0);
  testing::WriteFile(Work() + "/a.img", image);
  ASSERT_EQ(chown((Work() + "/a.img").c_str(), 65534, 65534), 0);
  const testing::TCommandResult run = ResumeAsNobodyWithPlantedMap("0 +\n0 0x168000 +\n");
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("a.img.map: not this user's own file"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("success"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace dravik
