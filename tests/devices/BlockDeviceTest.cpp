// Real Linux block devices: loop devices over image files for a sound disk, a write-protected
// disk and a busy disk, and over a FUSE file with bad sectors. Needs root, loop devices and FUSE;
// skipped with a message otherwise. Every device and mount made here is removed here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "TestSupport.h"
#include "drive/BlockDeviceDrive.h"
#include "fixtures/Fat12Builder.h"
#include "fixtures/SampleDisk.h"
#include "rescue/Mapfile.h"

// Passed to posix_spawn so that the spawned programs inherit the test's environment.
extern char** environ;

namespace dravik {
namespace {

using testing::RunCommand;
using testing::TCommandResult;
using testing::TScratchDir;

// Paths of the program and of the FUSE helper; an empty BadSectorFs means the helper is absent,
// and the tests that need it skip.
const std::string Cli = DRAVIK_CLI;
const std::string BadSectorFs = DRAVIK_BAD_SECTOR_FS;

// Loop devices need root and the loop-control node that losetup -f uses to find a free device.
bool CanUseLoopDevices() { return geteuid() == 0 && access("/dev/loop-control", F_OK) == 0; }

// A loop device over a file, detached again at the end.
class TLoopDevice {
 public:
  // Options go before the file, e.g. "-r" for read-only or "--direct-io=on".
  explicit TLoopDevice(const std::string& file, const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv{"losetup", "-f", "--show"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(file);
    TCommandResult r = RunCommand(argv);
    // --show prints the device path; if losetup fails name_ stays empty, which the tests assert
    // against and the destructor uses to skip the detach.
    if (r.exitCode == 0) name_ = r.out.substr(0, r.out.find('\n'));
  }
  ~TLoopDevice() {
    if (!name_.empty()) RunCommand({"losetup", "-d", name_});
  }
  TLoopDevice(const TLoopDevice&) = delete;
  TLoopDevice& operator=(const TLoopDevice&) = delete;
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

// The bad-sector file system mounted on a scratch folder, unmounted again at the end.
class TBadSectorMount {
 public:
  // Faults as the helper takes them: "300" bad, "300:flaky=3", "300:dead", "300:drop".
  TBadSectorMount(const std::string& backing, const std::string& mountPoint, const std::vector<std::string>& faults)
      : mountPoint_(mountPoint) {
    std::vector<std::string> argv{BadSectorFs, backing, mountPoint};
    argv.insert(argv.end(), faults.begin(), faults.end());
    std::vector<char*> args;
    // The pointers point into argv, which outlives the spawn call that reads them.
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The helper's stderr goes to /dev/null so FUSE messages stay out of the test output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // No PATH search, since BadSectorFs is a path; on failure pid_ is -1, so Ready is false and
    // the destructor does nothing.
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Polls up to 100 * 50 ms = 5 s for disk.img to appear, which shows the mount is being served;
    // it stops at once if the spawn failed.
    for (int i = 0; i < 100 && pid_ > 0 && access(File().c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~TBadSectorMount() {
    if (pid_ <= 0) return;
    // The helper runs in the foreground, so it ends once unmounted; it gets 200 ms to exit and is
    // then sent SIGTERM and reaped.
    RunCommand({"umount", mountPoint_});
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, &status, 0);
      }
    }
  }
  TBadSectorMount(const TBadSectorMount&) = delete;
  TBadSectorMount& operator=(const TBadSectorMount&) = delete;
  // Needs both a started helper and a visible file; a helper that started but never mounted is not
  // ready.
  bool Ready() const { return pid_ > 0 && access(File().c_str(), F_OK) == 0; }
  std::string File() const { return mountPoint_ + "/disk.img"; }

 private:
  std::string mountPoint_;
  pid_t pid_ = -1;
};

// A read-only bind mount of a folder, as a write-protected medium shows itself: opening a file
// there for writing fails with EROFS. Unmounted again at the end.
class TReadOnlyBind {
 public:
  TReadOnlyBind(const std::string& from, const std::string& to) : to_(to) {
    // Bind first, then remount the bind read-only.
    mounted_ = RunCommand({"mount", "--bind", from, to}).exitCode == 0;
    // readOnly_ is set only if both steps succeed, so a writable bind never passes Ready; the
    // destructor unmounts whenever the bind itself succeeded.
    readOnly_ = mounted_ && RunCommand({"mount", "-o", "remount,bind,ro", to}).exitCode == 0;
  }
  ~TReadOnlyBind() {
    if (mounted_) RunCommand({"umount", to_});
  }
  TReadOnlyBind(const TReadOnlyBind&) = delete;
  TReadOnlyBind& operator=(const TReadOnlyBind&) = delete;
  bool Ready() const { return readOnly_; }

 private:
  std::string to_;
  bool mounted_ = false;
  bool readOnly_ = false;
};

class BlockDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP here only leaves SetUp; derived fixtures check IsSkipped themselves.
    if (!CanUseLoopDevices()) GTEST_SKIP() << "real block devices need root and /dev/loop-control";
    sample_ = fixtures::SampleDisk().Build();
    testing::WriteFile(dir_ / "disk.img", sample_);
  }
  // The image that `dravik-cli read` left in the working folder.
  std::vector<uint8_t> ReadImage() const {
    // A read without -o saves into TMPDIR, or /tmp when unset, under ~DiskImage~/a.img; this reads
    // the same place.
    const char* tmp = std::getenv("TMPDIR");
    return testing::ReadFile(std::string(tmp != nullptr ? tmp : "/tmp") + "/~DiskImage~/a.img");
  }
  TScratchDir dir_;
  std::vector<uint8_t> sample_;
};

TEST_F(BlockDeviceTest, ReadsAndWritesASoundDisk) {
  TLoopDevice loop(dir_ / "disk.img");
  ASSERT_FALSE(loop.Name().empty());
  // The full 2880-sector disk must come back equal to what was put behind the loop device.
  TCommandResult read = RunCommand({Cli, "read", "--device", loop.Name()});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  EXPECT_NE(read.out.find("Floppy disk read success!"), std::string::npos);
  EXPECT_NE(read.err.find("read 2880 sectors, 0 failed"), std::string::npos) << read.err;
  EXPECT_TRUE(ReadImage() == sample_);

  fixtures::TFat12Builder other;
  fixtures::TEntry file;
  file.shortName = "WRITTEN TXT";
  // A 5000-byte file makes the second image differ from the sample, so the read-back proves the
  // write landed.
  other.AddFile(fixtures::TFat12Builder::RootDir, file, std::string(5000, 'w'));
  const std::vector<uint8_t> otherBytes = other.Build();
  testing::WriteFile(dir_ / "other.img", otherBytes);
  TCommandResult write = RunCommand({Cli, "write", "--device", loop.Name(), dir_ / "other.img"});
  ASSERT_EQ(write.exitCode, 0) << write.err;
  EXPECT_NE(write.err.find("wrote 2880 sectors, 0 failed"), std::string::npos) << write.err;
  // Reading again after the write must give the written image.
  ASSERT_EQ(RunCommand({Cli, "read", "--device", loop.Name()}).exitCode, 0);
  EXPECT_TRUE(ReadImage() == otherBytes);
}

// The disk a user builds goes onto a floppy as it was built: a 720 KB and a 1.44 MB image made
// with `new` and `add`, written to a drive of their size, read back byte for byte.
TEST_F(BlockDeviceTest, ADiskBuiltWithNewAndAddIsWrittenAndReadBack) {
  // A folder and a file with Chinese names, so the names go through new, add, write and read on a
  // real device.
  const std::string folder = dir_ / "资料";
  ASSERT_TRUE(testing::MakeFolder(folder));
  testing::WriteFile(folder + "/中文文件名.txt", std::vector<uint8_t>(3000, 'z'));
  for (const int kb : {720, 1440}) {
    const std::string image = dir_ / ("built-" + std::to_string(kb) + ".img");
    ASSERT_EQ(RunCommand({Cli, "new", image, "--size", std::to_string(kb), "--label", "BUILT"}).exitCode, 0);
    TCommandResult add = RunCommand({Cli, "add", image, folder});
    ASSERT_EQ(add.exitCode, 0) << add.err;
    const std::vector<uint8_t> built = testing::ReadFile(image);
    const std::string drive = dir_ / ("drive-" + std::to_string(kb) + ".img");
    // The drive file has the image's size and a fill the image must overwrite, so any sector left
    // unwritten would show in the read-back.
    testing::WriteFile(drive, std::vector<uint8_t>(built.size(), 0xF6));
    TLoopDevice loop(drive);
    ASSERT_FALSE(loop.Name().empty());
    TCommandResult write = RunCommand({Cli, "write", "--device", loop.Name(), image});
    ASSERT_EQ(write.exitCode, 0) << write.err;
    TCommandResult read = RunCommand({Cli, "read", "--device", loop.Name()});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_TRUE(ReadImage() == built) << kb;
    // The read prints the disk's listing, which must show the added file's name.
    EXPECT_NE(read.out.find("中文文件名.txt"), std::string::npos) << read.out;
  }
}

// Starts argv with its output streams sent nowhere; returns the process id (or -1).
pid_t SpawnQuietly(std::vector<std::string> argv) {
  std::vector<char*> args;
  // argv is taken by value, so its strings stay put while args points into them.
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawnp searches PATH, for programs such as env; stdin comes from /dev/null as well.
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int ExitCodeOf(pid_t pid) {
  int status = 0;
  // -1 for a failed wait or a child ended by a signal, so an expected 0 fails in both cases.
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(BlockDeviceTest, TwoReadsAtOnceEachSaveTheirOwnDisk) {
  std::vector<uint8_t> second = sample_;
  // Every byte after sector 0 differs from the first image, so a mixed or swapped read shows;
  // sector 0 stays the same.
  for (size_t i = 512; i < second.size(); ++i) second[i] ^= 0xA5;
  testing::WriteFile(dir_ / "second.img", second);
  TLoopDevice first(dir_ / "disk.img", {"--direct-io=on"});
  TLoopDevice other(dir_ / "second.img", {"--direct-io=on"});
  ASSERT_FALSE(first.Name().empty());
  ASSERT_FALSE(other.Name().empty());
  // Both reads share one TMPDIR, so any working files they keep there must not clash.
  const std::string env = "TMPDIR=" + dir_.Path();
  // Six rounds give the two reads several chances to overlap in different ways.
  for (int run = 0; run < 6; ++run) {
    const std::string out1 = dir_ / ("out1-" + std::to_string(run) + ".img");
    const std::string out2 = dir_ / ("out2-" + std::to_string(run) + ".img");
    const pid_t a = SpawnQuietly({"env", env, Cli, "read", "--device", first.Name(), "-o", out1});
    const pid_t b = SpawnQuietly({"env", env, Cli, "read", "--device", other.Name(), "-o", out2});
    EXPECT_EQ(ExitCodeOf(a), 0) << run;
    EXPECT_EQ(ExitCodeOf(b), 0) << run;
    EXPECT_TRUE(testing::ReadFile(out1) == sample_) << "run " << run << ": the first disk's image";
    EXPECT_TRUE(testing::ReadFile(out2) == second) << "run " << run << ": the second disk's image";
  }
}

TEST_F(BlockDeviceTest, AHostileBootSectorDoesNotMakeTheReadGoPastTheMedium) {
  // Media F0, no 16-bit count, and a 32-bit count of 7,864,200 sectors (about 3.75 GiB).
  std::vector<uint8_t> disk = sample_;
  // Bytes 19 and 20 (the 16-bit sector count) become zero, byte 21 the media byte, and bytes 32 to
  // 35 the 32-bit count, while the loop device holds 2880 sectors.
  disk[19] = disk[20] = 0;
  disk[21] = 0xF0;
  const uint32_t claimed = 7864200;
  std::memcpy(&disk[32], &claimed, 4);
  testing::WriteFile(dir_ / "hostile.img", disk);
  TLoopDevice loop(dir_ / "hostile.img");
  ASSERT_FALSE(loop.Name().empty());
  const TCommandResult r = RunCommand({"env", "TMPDIR=" + dir_.Path(), Cli, "read", "--device", loop.Name(), "-o",
                                       dir_ / "out.img"});
  // Output stays small, so the read does not print a line for each sector the boot sector claims.
  EXPECT_LT(r.out.size() + r.err.size(), 20000u) << r.err.substr(0, 2000);
  // The image holds the medium's 2880 sectors and no more, and the map calls every one of them
  // good.
  EXPECT_TRUE(testing::ReadFile(dir_ / "out.img") == disk);
  SectorStates states;
  std::string error;
  ASSERT_TRUE(ReadMapfile(dir_ / "out.img.map", 2880, states, error)) << error;
  EXPECT_EQ(std::count(states.begin(), states.end(), SectorState::Good), 2880);
}

TEST_F(BlockDeviceTest, AWriteOntoALoopDeviceOverTheImageItselfIsRefused) {
  // h.img is a copy of a sample file and r.img the raw sample disk; each is then written onto a
  // loop device over itself.
  const std::string samples = DRAVIK_SAMPLES;
  const std::vector<uint8_t> header = testing::ReadFile(samples + "/sample-msd.img");
  testing::WriteFile(dir_ / "h.img", header);
  testing::WriteFile(dir_ / "r.img", sample_);
  for (const std::string& image : {dir_ / "h.img", dir_ / "r.img"}) {
    const std::vector<uint8_t> before = testing::ReadFile(image);
    TLoopDevice loop(image);
    ASSERT_FALSE(loop.Name().empty());
    TCommandResult r = RunCommand({"env", "TMPDIR=" + dir_.Path(), Cli, "write", "--no-verify", "--device", loop.Name(), image});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    // The whole of stderr is this one line, so the refusal comes before any other output.
    EXPECT_EQ(r.err, "dravik-cli: " + loop.Name() +
                         ": is the image being written (or the file it was converted from); nothing written\n");
    // The refused write leaves the file's bytes unchanged.
    EXPECT_TRUE(testing::ReadFile(image) == before) << image;
  }
}


TEST_F(BlockDeviceTest, AWriteProtectedDiskRefusesEveryWriteAsWriteProtected) {
  // A read-only loop device opens for writing and refuses each write; a file on a read-only
  // mount, like a write-protected floppy, refuses to open for writing at all.
  ASSERT_EQ(mkdir((dir_ / "media").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir_ / "ro").c_str(), 0700), 0);
  testing::WriteFile(dir_ / "media/disk.img", sample_);
  // A file under the read-only bind cannot be opened for writing, unlike the read-only loop device
  // below, which opens and then refuses writes.
  TReadOnlyBind bind(dir_ / "media", dir_ / "ro");
  ASSERT_TRUE(bind.Ready());
  TLoopDevice loop(dir_ / "disk.img", {"-r"});
  ASSERT_FALSE(loop.Name().empty());
  testing::WriteFile(dir_ / "zeros.img", fixtures::TFat12Builder().Build());

  // Open must succeed on both, so the protection shows per transfer rather than as a failure to
  // open.
  for (const std::string& device : {loop.Name(), dir_ / "ro/disk.img"}) {
    TBlockDeviceDrive drive(device);
    ASSERT_TRUE(drive.Open('A', true)) << device << ": " << drive.OpenFailure();
    std::vector<uint8_t> buffer(120 * 512);
    // A single-sector write and a 120-sector one both report write-protected; the last argument
    // true makes a transfer a read, which still succeeds.
    EXPECT_EQ(drive.Transfer('A', 0, 1, buffer.data(), false), StatusWriteProtected) << device;
    EXPECT_EQ(drive.Transfer('A', 120, 120, buffer.data(), false), StatusWriteProtected) << device;
    EXPECT_EQ(drive.Transfer('A', 0, 120, buffer.data(), true), StatusOk) << device << ": reads still work";
    drive.Close();

    // The command reports sector 0 with code 300 and the failure line.
    TCommandResult r = RunCommand({Cli, "write", "--device", device, dir_ / "zeros.img"});
    EXPECT_EQ(r.exitCode, 1) << device;
    EXPECT_NE(r.out.find("Error: 扇区0  错误代码: 300:磁盘写保护"), std::string::npos) << device << r.out;
    EXPECT_NE(r.out.find("写盘失败!"), std::string::npos) << device << r.out;
  }
  // Neither backing file was changed by any of the writes.
  EXPECT_TRUE(testing::ReadFile(dir_ / "disk.img") == sample_);
  EXPECT_TRUE(testing::ReadFile(dir_ / "media/disk.img") == sample_);
}

TEST_F(BlockDeviceTest, AWriteThatMissesSectorsIsNoSuccess) {
  // A medium shorter than the image: the sectors past its end are let pass and reported.
  testing::WriteFile(dir_ / "short.img", std::vector<uint8_t>(1000 * 512, 0xEE));
  TLoopDevice loop(dir_ / "short.img");
  ASSERT_FALSE(loop.Name().empty());
  // The first 1000 sectors are written; the 2880 - 1000 = 1880 past the end fail, listed from
  // sector 1000 onward.
  TCommandResult r = RunCommand({Cli, "write", "--device", loop.Name(), dir_ / "disk.img"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Error: 扇区1000  错误代码: 1000:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("写盘失败!"), std::string::npos) << r.out;
  // No success line may appear next to the failure.
  EXPECT_EQ(r.out.find("写盘成功!"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("wrote 1000 sectors, 1880 failed: 1000, 1001,"), std::string::npos) << r.err;
}

TEST_F(BlockDeviceTest, ABusyDeviceIsRefused) {
  TLoopDevice loop(dir_ / "disk.img");
  ASSERT_FALSE(loop.Name().empty());
  // An O_EXCL open of a block device claims it on Linux, so the tool's own open of the device
  // fails while holder is open.
  const int holder = open(loop.Name().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  TCommandResult r = RunCommand({Cli, "read", "--device", loop.Name()});
  close(holder);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("软盘读取失败，请检查是否其他进程在访问软盘！"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find(loop.Name() + ": in use by another program or mounted"), std::string::npos) << r.err;
}

TEST_F(BlockDeviceTest, BadSectorsAreReadPastReportedOnceAndStoredAsZeros) {
  // The bad-sector tests need the helper built and a FUSE device.
  if (BadSectorFs.empty() || access("/dev/fuse", F_OK) != 0) GTEST_SKIP() << "needs libfuse3 and /dev/fuse";
  ASSERT_EQ(mkdir((dir_ / "mnt").c_str(), 0700), 0);
  // Every sector that matters here holds bytes of its own, so that zeros and copies show.
  std::fill_n(sample_.begin() + 5 * 512, 512, 0xAA);
  std::fill_n(sample_.begin() + 14 * 512, 512, 0x55);
  // s % 251 + 1 is 1 to 251 and never 0, so the zeros stored for a bad sector stand apart; sectors
  // below 100, apart from 5 and 14, keep the built disk's structure.
  for (uint32_t s = 100; s < 2880; ++s) std::fill_n(sample_.begin() + s * 512, 512, static_cast<uint8_t>(s % 251 + 1));
  testing::WriteFile(dir_ / "disk.img", sample_);
  const std::vector<uint32_t> bad = {5, 300, 301, 2000};
  TBadSectorMount mount(dir_ / "disk.img", dir_ / "mnt", {"5", "300", "301", "2000"});
  ASSERT_TRUE(mount.Ready()) << "the FUSE helper did not come up";
  // Direct I/O on the loop device, as in the helper, keeps each failed sector visible as its own
  // error.
  TLoopDevice loop(mount.File(), {"--direct-io=on"});
  ASSERT_FALSE(loop.Name().empty());

  TCommandResult r = RunCommand({Cli, "read", "--device", loop.Name()});
  EXPECT_EQ(r.exitCode, 1) << "sectors failed";
  // Each failed sector's error line appears exactly once, even if it is read again.
  for (uint32_t s : bad) {
    const std::string line = "Error: 扇区" + std::to_string(s) + "  错误代码: 1000:磁盘数据校验错误\n";
    const size_t first = r.out.find(line);
    EXPECT_NE(first, std::string::npos) << line << r.out;
    EXPECT_EQ(r.out.find(line, first + 1), std::string::npos) << "reported once: " << line;
  }
  EXPECT_NE(r.out.find("Floppy disk read success!"), std::string::npos);
  // Repeated after the listing: the first FAT sector taken from the second copy is marked so.
  EXPECT_NE(r.out.find("Error: 扇区5 (repaired from the second FAT copy)\nError: 扇区300\n"), std::string::npos)
      << r.out;
  // 2880 - 4 = 2876 sectors read; sector 5 counts as failed and also as repaired.
  EXPECT_NE(r.err.find("read 2876 sectors, 4 failed: 5, 300, 301, 2000; 1 repaired: 5\n"), std::string::npos) << r.err;
  const std::vector<uint8_t> image = ReadImage();
  ASSERT_EQ(image.size(), sample_.size());
  auto sector = [](const std::vector<uint8_t>& bytes, uint32_t s) {
    return std::vector<uint8_t>(bytes.begin() + s * 512, bytes.begin() + (s + 1) * 512);
  };
  EXPECT_EQ(sector(image, 300), std::vector<uint8_t>(512, 0));
  EXPECT_EQ(sector(image, 2000), std::vector<uint8_t>(512, 0));
  // Sector 14, nine sectors on, holds the same FAT place in the second copy, and its bytes fill
  // sector 5 of the image.
  EXPECT_EQ(sector(image, 5), sector(sample_, 14)) << "first FAT sector taken from the second copy";
  // The neighbours of 300 and 301 are intact, so the failures did not spread to nearby sectors.
  EXPECT_EQ(sector(image, 299), sector(sample_, 299));
  EXPECT_EQ(sector(image, 302), sector(sample_, 302));
}

TEST_F(BlockDeviceTest, AReadThatStopsSaysWhereAndIsNoSuccess) {
  if (BadSectorFs.empty() || access("/dev/fuse", F_OK) != 0) GTEST_SKIP() << "needs libfuse3 and /dev/fuse";
  ASSERT_EQ(mkdir((dir_ / "mnt").c_str(), 0700), 0);
  // The drive stops answering at sector 250: the read ends there, as the window's rule says.
  TBadSectorMount mount(dir_ / "disk.img", dir_ / "mnt", {"250:dead"});
  ASSERT_TRUE(mount.Ready()) << "the FUSE helper did not come up";
  TCommandResult r = RunCommand({Cli, "read", "--device", mount.File(), "-o", dir_ / "out.img"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Error: 扇区250  错误代码: 8000:设备无响应"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Floppy disk read success!"), std::string::npos) << r.out;
  // Sectors 0 to 249 are read and 250 fails, so the image is cut to 250 * 512 bytes.
  EXPECT_NE(r.err.find(mount.File() + ": the read stopped at sector 250; the image holds 250 sectors"),
            std::string::npos) << r.err;
  EXPECT_NE(r.err.find("read 250 sectors, 1 failed: 250\n"), std::string::npos) << r.err;
  const std::vector<uint8_t> image = testing::ReadFile(dir_ / "out.img");
  EXPECT_TRUE(image == std::vector<uint8_t>(sample_.begin(), sample_.begin() + 250 * 512));
}

TEST_F(BlockDeviceTest, TheReportAfterAReadShowsTheControlCharactersOfAName) {
  if (BadSectorFs.empty() || access("/dev/fuse", F_OK) != 0) GTEST_SKIP() << "needs libfuse3 and /dev/fuse";
  ASSERT_EQ(mkdir((dir_ / "mnt").c_str(), 0700), 0);
  // ESC, CR, and a newline after which the name would go on as a report line of its own.
  fixtures::TFat12Builder disk;
  fixtures::TEntry forged;
  forged.shortName = "FORGED~1TXT";
  // ESC, CR and LF in the long name; after the LF the rest of the name would look like a report
  // line of its own.
  forged.longName = u"a\x1B[2J\rx\nfile \\EVIL.TXT: 999 bad";
  disk.AddFile(fixtures::TFat12Builder::RootDir, forged, std::string(512, 'f'));  // sector 33
  testing::WriteFile(dir_ / "disk.img", disk.Build());
  // The file's only sector fails, so the report after the read names the file.
  TBadSectorMount mount(dir_ / "disk.img", dir_ / "mnt", {"33"});
  ASSERT_TRUE(mount.Ready()) << "the FUSE helper did not come up";
  TCommandResult r = RunCommand({Cli, "read", "--device", mount.File(), "-o", dir_ / "out.img"});
  EXPECT_EQ(r.exitCode, 1) << "a sector failed";
  // The name prints on one line with \x1B, \x0D and \x0A as text, followed by the real ": 33 bad".
  EXPECT_NE(r.out.find("\nfile \\a\\x1B[2J\\x0Dx\\x0Afile \\EVIL.TXT: 999 bad: 33 bad\n"), std::string::npos) << r.out;
  // No raw ESC or CR appears, and no line begins with the forged text.
  EXPECT_EQ(r.out.find('\x1B'), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\nfile \\EVIL.TXT: 999 bad"), std::string::npos) << r.out;
}

// A disk whose boot sector cannot be read: the report after the read is the one `damage` gives,
// the layout told by the FAT's media byte and the file hit named, on a 1.44 MB and a 720 KB disk.
TEST_F(BlockDeviceTest, TheReportAfterAReadWithoutSectorZeroNamesTheFilesHit) {
  if (BadSectorFs.empty() || access("/dev/fuse", F_OK) != 0) GTEST_SKIP() << "needs libfuse3 and /dev/fuse";
  ASSERT_EQ(mkdir((dir_ / "mnt").c_str(), 0700), 0);
  struct Case {
    fixtures::TGeometry geometry;
    const char* layoutLine;
  } cases[] = {
      {fixtures::TGeometry{}, "sector 0 is not good: the layout is that of a 1440 KB disk, told by the FAT's media byte F0\n"},
      {fixtures::Floppy720(), "sector 0 is not good: the layout is that of a 720 KB disk, told by the FAT's media byte F9\n"},
  };
  for (const Case& c : cases) {
    fixtures::TFat12Builder disk(c.geometry);
    fixtures::TEntry file;
    file.shortName = "DATA    BIN";
    const uint16_t first = disk.AddFile(fixtures::TFat12Builder::RootDir, file, std::string(4096, 'd'));
    // ClusterOffset / 512 gives the file's first sector; + 1 takes the second, so the hit falls
    // inside the 4096-byte file.
    const uint32_t hit = disk.ClusterOffset(first) / 512 + 1;
    testing::WriteFile(dir_ / "disk.img", disk.Build());
    // Both sector 0 and the file's sector fail.
    TBadSectorMount mount(dir_ / "disk.img", dir_ / "mnt", {"0", std::to_string(hit)});
    ASSERT_TRUE(mount.Ready()) << "the FUSE helper did not come up";
    const TCommandResult r = RunCommand({Cli, "read", "--device", mount.File(), "-o", dir_ / "out.img", "--force"});
    EXPECT_EQ(r.exitCode, 1) << "sectors failed";
    // damage run on the saved image; the read's own report must be this same text.
    const TCommandResult damage = RunCommand({Cli, "damage", dir_ / "out.img"});
    EXPECT_NE(damage.out.find(c.layoutLine), std::string::npos) << damage.out;
    // The read's report: the layout line, then sector 0 in the boot sector, then the file with its
    // bad sector.
    EXPECT_NE(r.out.find(std::string(c.layoutLine) + "boot sector: 0 bad\nfile \\DATA.BIN: " + std::to_string(hit) +
                         " bad\n"),
              std::string::npos)
        << r.out;
  }
}

// A rescue on real devices: the FUSE file behind a direct-I/O loop device, with flaky and hard
// sectors; dravik-cli and GNU ddrescue take turns on the same image and map.
class RescueTest : public BlockDeviceTest {
 protected:
  void SetUp() override {
    BlockDeviceTest::SetUp();
    // GTEST_SKIP in the base SetUp only leaves that function, so this one checks before going on.
    if (IsSkipped()) return;
    if (BadSectorFs.empty() || access("/dev/fuse", F_OK) != 0) GTEST_SKIP() << "needs libfuse3 and /dev/fuse";
    if (!testing::HaveProgram("ddrescue")) GTEST_SKIP() << "needs GNU ddrescue (gddrescue)";
    // Sectors from 100 onward get fills of their own, so Differ can tell every wrong sector.
    for (uint32_t s = 100; s < 2880; ++s) std::fill_n(sample_.begin() + s * 512, 512, static_cast<uint8_t>(s % 251 + 1));
    testing::WriteFile(dir_ / "disk.img", sample_);
    ASSERT_EQ(mkdir((dir_ / "mnt").c_str(), 0700), 0);
  }
  // dravik-cli with the test's own working folder.
  TCommandResult Dravik(std::vector<std::string> args) {
    // Puts env with the test's TMPDIR in front of the program and its arguments.
    args.insert(args.begin(), {"env", "TMPDIR=" + dir_.Path(), Cli});
    return RunCommand(args);
  }
  // Sectors whose bytes differ between the two images (a missing tail counts as differing).
  std::vector<uint32_t> Differ(const std::vector<uint8_t>& image) const {
    std::vector<uint32_t> sectors;
    // An image shorter than a sector's end counts that sector as differing.
    for (uint32_t s = 0; s < 2880; ++s)
      if (image.size() < (s + 1) * 512 || !std::equal(image.begin() + s * 512, image.begin() + (s + 1) * 512,
                                                     sample_.begin() + s * 512))
        sectors.push_back(s);
    return sectors;
  }
};

TEST_F(RescueTest, ReadResumeAndGnuDdrescueCompleteOneImageTakingTurns) {
  // Three flaky sectors that succeed on their 3rd, 4th and 5th read, and two that always fail.
  const std::vector<std::string> faults = {"300:flaky=3", "301:flaky=4", "1500:flaky=5", "700", "2000"};
  const std::string out = dir_ / "out.img";
  {
    TBadSectorMount mount(dir_ / "disk.img", dir_ / "mnt", faults);
    ASSERT_TRUE(mount.Ready());
    TLoopDevice loop(mount.File(), {"--direct-io=on"});
    ASSERT_FALSE(loop.Name().empty());
    TCommandResult r = Dravik({"read", "--device", loop.Name(), "-o", out});
    EXPECT_EQ(r.exitCode, 1);
    // The first read tries each sector once, so all five differ.
    EXPECT_EQ(Differ(testing::ReadFile(out)), (std::vector<uint32_t>{300, 301, 700, 1500, 2000}));
    // ddrescuelog -t reading the map without error shows that GNU ddrescue's tools accept it.
    EXPECT_EQ(RunCommand({"ddrescuelog", "-t", out + ".map"}).exitCode, 0) << "GNU ddrescue's tools read the map";

    // The resume retries only sectors not yet good, over three passes; the flaky ones come back
    // and 700 and 2000 stay bad.
    r = Dravik({"read", "--device", loop.Name(), "-o", out, "--resume", "--passes", "3"});
    EXPECT_EQ(r.exitCode, 1) << "hard sectors are left";
    EXPECT_NE(r.err.find("3 of 5 recovered by reading again"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Error: 扇区700  错误代码: 1000:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2 of 2880 sectors are not good: 2 bad, 0 not tried\n"), std::string::npos)
        << "the damage report follows: " << r.out;
    EXPECT_EQ(Differ(testing::ReadFile(out)), (std::vector<uint32_t>{700, 2000}));
  }
  {
    // Passes on a plain read: the whole disk once, then the sectors still failing.
    TBadSectorMount mount(dir_ / "disk.img", dir_ / "mnt", faults);
    ASSERT_TRUE(mount.Ready());
    TLoopDevice loop(mount.File(), {"--direct-io=on"});
    ASSERT_FALSE(loop.Name().empty());
    // A fresh helper and four passes on a plain read end at the same two hard sectors.
    TCommandResult r = Dravik({"read", "--device", loop.Name(), "-o", dir_ / "passes.img", "--passes", "4"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Differ(testing::ReadFile(dir_ / "passes.img")), (std::vector<uint32_t>{700, 2000})) << r.err;
  }
  // The disk healed (or moved to a better drive): GNU ddrescue finishes from Dravik's map.
  TLoopDevice healed(dir_ / "disk.img", {"--direct-io=on"});
  ASSERT_FALSE(healed.Name().empty());
  // -d reads with direct I/O, -r 1 gives one retry pass, and the same map leads ddrescue to the
  // sectors still missing.
  TCommandResult g = RunCommand({"ddrescue", "-d", "-r", "1", healed.Name(), out, out + ".map"});
  EXPECT_EQ(g.exitCode, 0) << g.out << g.err;
  EXPECT_TRUE(Differ(testing::ReadFile(out)).empty());
}

TEST_F(RescueTest, DravikResumesFromAMapThatGnuDdrescueWrote) {
  const std::string out = dir_ / "rescued.img";
  {
    TBadSectorMount mount(dir_ / "disk.img", dir_ / "mnt", {"150", "900", "901"});
    ASSERT_TRUE(mount.Ready());
    TLoopDevice loop(mount.File(), {"--direct-io=on"});
    ASSERT_FALSE(loop.Name().empty());
    // ddrescue exits 0 even with bad sectors left; its map records them.
    TCommandResult g = RunCommand({"ddrescue", "-d", loop.Name(), out, out + ".map"});
    EXPECT_EQ(g.exitCode, 0) << g.err;
    EXPECT_EQ(Differ(testing::ReadFile(out)), (std::vector<uint32_t>{150, 900, 901}));
  }
  TLoopDevice healed(dir_ / "disk.img", {"--direct-io=on"});
  ASSERT_FALSE(healed.Name().empty());
  // Dravik resumes from the map GNU ddrescue wrote and reads the three sectors it left.
  TCommandResult r = Dravik({"read", "--device", healed.Name(), "-o", out, "--resume"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Floppy disk read success!"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("3 of 3 recovered by reading again"), std::string::npos) << r.err;
  EXPECT_TRUE(Differ(testing::ReadFile(out)).empty());
  // ddrescuelog -D exits 0 only when the map has nothing left to rescue.
  EXPECT_EQ(RunCommand({"ddrescuelog", "-D", out + ".map"}).exitCode, 0) << "the map says the rescue is done";
}

TEST_F(RescueTest, AReadKilledBetweenChunksLeavesAMapThatAgreesWithTheImage) {
  // Every other chunk is slow, as a drive retrying, so the kill comes in the middle of the disk.
  std::vector<std::string> slow;
  // Sectors 120, 360, ..., 2760: one in every other 120-sector span, 12 slow sectors of 0.2 s
  // each, 2.4 s in all.
  for (uint32_t chunk = 1; chunk < 24; chunk += 2) slow.push_back(std::to_string(chunk * 120) + ":slow");
  TBadSectorMount mount(dir_ / "disk.img", dir_ / "mnt", slow);
  ASSERT_TRUE(mount.Ready());
  TLoopDevice loop(mount.File(), {"--direct-io=on"});
  ASSERT_FALSE(loop.Name().empty());
  const std::string env = "TMPDIR=" + dir_.Path();
  std::vector<std::string> argv{"env", env, Cli, "read", "--device", loop.Name()};
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdout and stderr go to /dev/null; stdin is inherited.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawnp(&pid, "env", &actions, nullptr, args.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Killed once the read has kept its map for a while: well before its 2.4 s of slow chunks end.
  for (int i = 0; i < 100 && access((dir_ / "~DiskImage~/a.img.map").c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // If the read ended on its own, the kill proved nothing.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the read ended before it was killed";

  const std::vector<uint8_t> image = testing::ReadFile(dir_ / "~DiskImage~/a.img");
  SectorStates states;
  std::string error;
  ASSERT_TRUE(ReadMapfile(dir_ / "~DiskImage~/a.img.map", 2880, states, error)) << error;
  uint32_t good = 0;
  // Each sector the map calls good must lie inside the image and match the disk; other sectors are
  // not checked.
  for (uint32_t s = 0; s < states.size(); ++s) {
    if (states[s] != SectorState::Good) continue;
    ++good;
    ASSERT_LE((s + 1) * 512, image.size()) << "the map calls sector " << s << " good beyond the image";
    ASSERT_TRUE(std::equal(image.begin() + s * 512, image.begin() + (s + 1) * 512, sample_.begin() + s * 512)) << s;
  }
  // Some but not all sectors are good, so the kill did come in the middle.
  EXPECT_GT(good, 0u) << "a map was kept during the read";
  EXPECT_LT(good, 2880u);
}

TEST_F(RescueTest, AReadKilledDuringItsFirstChunkCanBeResumed) {
  // The first chunk takes two seconds, as a drive retrying: the kill comes before any of it is stored.
  std::vector<std::string> slow;
  // One read touching sectors 1 to 10 sleeps for each of them, 2 s in all.
  for (uint32_t s = 1; s <= 10; ++s) slow.push_back(std::to_string(s) + ":slow");
  {
    TBadSectorMount mount(dir_ / "disk.img", dir_ / "mnt", slow);
    ASSERT_TRUE(mount.Ready());
    TLoopDevice loop(mount.File(), {"--direct-io=on"});
    ASSERT_FALSE(loop.Name().empty());
    const pid_t pid = SpawnQuietly({"env", "TMPDIR=" + dir_.Path(), Cli, "read", "--device", loop.Name()});
    for (int i = 0; i < 100 && access((dir_ / "~DiskImage~/a.img.map").c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // 300 ms after the map appears is well inside the 2 s of the first chunk.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the read ended before it was killed";
  }
  // Nothing was stored before the first chunk ended: the image is empty and the map marks all 2880
  // sectors not tried.
  EXPECT_TRUE(testing::ReadFile(dir_ / "~DiskImage~/a.img").empty());
  SectorStates states;
  std::string error;
  ASSERT_TRUE(ReadMapfile(dir_ / "~DiskImage~/a.img.map", 2880, states, error)) << error;
  EXPECT_EQ(std::count(states.begin(), states.end(), SectorState::NotTried), 2880);

  TLoopDevice healed(dir_ / "disk.img", {"--direct-io=on"});
  ASSERT_FALSE(healed.Name().empty());
  // The resume from that map reads the whole disk.
  const TCommandResult r = Dravik({"read", "--device", healed.Name(), "--resume"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Differ(testing::ReadFile(dir_ / "~DiskImage~/a.img")).empty());
}

TEST_F(RescueTest, AVerifiedWriteFindsASectorThatDoesNotKeepWhatIsWritten) {
  testing::WriteFile(dir_ / "blank.img", std::vector<uint8_t>(2880 * 512, 0xF6));
  // Writes to sector 17 succeed but leave its old bytes in place.
  TBadSectorMount mount(dir_ / "blank.img", dir_ / "mnt", {"17:drop"});
  ASSERT_TRUE(mount.Ready());
  TLoopDevice loop(mount.File(), {"--direct-io=on"});
  ASSERT_FALSE(loop.Name().empty());
  TCommandResult r = Dravik({"write", "--device", loop.Name(), dir_ / "disk.img"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Error: 扇区17  校验: 读回的数据与镜像不同\n写盘失败! 校验不符: 扇区 17 (1)\n"), std::string::npos)
      << r.out;
  // 2880 - 1 = 2879 sectors verified; the write itself had no failures.
  EXPECT_NE(r.err.find("wrote 2880 sectors, 0 failed; verified 2879, 1 mismatched: 17"), std::string::npos) << r.err;

  // With --no-verify the dropped write goes unnoticed and the run reports success.
  r = Dravik({"write", "--no-verify", "--device", loop.Name(), dir_ / "disk.img"});
  EXPECT_EQ(r.exitCode, 0) << "unchecked, the dropped write goes unseen";
  EXPECT_NE(r.out.find("写盘成功!"), std::string::npos) << r.out;
  // Differ on the backing file: only sector 17 kept its old bytes.
  EXPECT_EQ(Differ(testing::ReadFile(dir_ / "blank.img")), std::vector<uint32_t>{17});
}

TEST_F(RescueTest, AVerifiedWriteCountsSectorsThatCannotBeReadBackApartFromMismatches) {
  testing::WriteFile(dir_ / "blank.img", std::vector<uint8_t>(2880 * 512, 0xF6));
  // 1500 takes every write but no read: the written data cannot be checked, not found different.
  TBadSectorMount mount(dir_ / "blank.img", dir_ / "mnt", {"17:drop", "1500:flaky=1000000"});
  ASSERT_TRUE(mount.Ready());
  TLoopDevice loop(mount.File(), {"--direct-io=on"});
  ASSERT_FALSE(loop.Name().empty());
  TCommandResult r = Dravik({"write", "--device", loop.Name(), dir_ / "disk.img"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Error: 扇区1500  校验: 无法读回"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n写盘失败! 校验不符: 扇区 17 (1) 无法读回: 扇区 1500 (1)\n"), std::string::npos) << r.out;
  // 2880 - 1 mismatched - 1 unreadable = 2878 verified; the unreadable sector is counted apart
  // from the mismatches.
  EXPECT_NE(r.err.find("wrote 2880 sectors, 0 failed; verified 2878, 1 mismatched: 17; 1 unreadable: 1500\n"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace dravik
