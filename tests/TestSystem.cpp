// What the tests ask of the system on Linux: scratch folders, links, FIFOs, large files and
// running commands with their output collected.
#include <fcntl.h>
#include <iconv.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "TestSupport.h"

// Handed to posix_spawnp, so each command inherits the runner's current environment, including any
// TMPDIR set meanwhile through SetEnvironment.
extern char** environ;

namespace dravik::testing {

TScratchDir::TScratchDir() {
  // mkdtemp replaces the trailing XXXXXX in place with a unique suffix and creates the folder for
  // the owner only; it throws on failure, so a test never runs without its folder.
  std::string pattern = std::filesystem::temp_directory_path().string() + "/dravik-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

bool MakeHardLink(const std::string& existing, const std::string& newName) {
  return link(existing.c_str(), newName.c_str()) == 0;
}

bool MakeSymbolicLink(const std::string& target, const std::string& linkName) {
  return symlink(target.c_str(), linkName.c_str()) == 0;
}

bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

TFileSizeLimit::TFileSizeLimit(uint64_t Bytes) {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return;
  savedLimit_ = limit.rlim_cur;
  // SIGXFSZ is ignored so that a write past the limit fails with EFBIG instead of ending the
  // process; only the soft limit is lowered, which leaves the hard limit high enough to restore it
  // later.
  savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  limit.rlim_cur = Bytes;
  active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

TFileSizeLimit::~TFileSizeLimit() {
  if (!active_) return;
  rlimit limit{};
  // The hard limit is read again so that only the soft limit goes back to its saved value.
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = savedLimit_;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, savedHandler_);
}

bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

void SetEnvironment(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

void UnsetEnvironment(const std::string& name) { unsetenv(name.c_str()); }

std::string SystemGbk(uint16_t unit) {
  iconv_t cd = iconv_open("GBK", "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  // One UTF-16LE unit is two bytes, low byte first: unit 0x1234 gives {0x34, 0x12}. The result is
  // empty when the converter cannot be opened or the unit has no GBK form.
  char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  char out[4];
  char* inPtr = in;
  char* outPtr = out;
  size_t inLeft = sizeof in, outLeft = sizeof out;
  const bool converted = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  // The bytes produced are those of the 4-byte buffer that the conversion used up.
  return converted ? std::string(out, sizeof out - outLeft) : std::string();
}

bool MakeLargeFile(const std::string& path, const std::vector<uint8_t>& start, uint64_t size) {
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool made = write(fd, start.data(), start.size()) == static_cast<ssize_t>(start.size()) &&
                    ftruncate(fd, static_cast<off_t>(size)) == 0;
  close(fd);
  return made;
}

namespace {
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  return text;
}
}  // namespace

// Both streams go to files in a scratch folder of their own, which is removed with its contents
// when this returns, after the files have been read.
TCommandResult RunCommand(const std::vector<std::string>& argv) {
  TScratchDir scratch;
  const std::string outPath = scratch / "out";
  const std::string errPath = scratch / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Nothing else of the test runner's: commands start with the same descriptors wherever they run.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  TCommandResult result;
  bool timedOut = false;
  // posix_spawnp looks argv[0] up on PATH. When the spawn fails, exitCode stays -1 and the outputs
  // stay empty.
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    int status = 0;
    // A command that hangs fails its test with what it printed, instead of stopping the suite.
    const auto deadline = std::chrono::steady_clock::now() + CommandTimeLimit;
    // Polls every 2 ms without blocking so that the deadline can be checked between polls.
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        timedOut = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A death by signal is reported as the shells report it: SIGKILL (9) after a timeout gives
    // 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  int outFd = open(outPath.c_str(), O_RDONLY);
  int errFd = open(errPath.c_str(), O_RDONLY);
  if (outFd >= 0) result.out = ReadAll(outFd), close(outFd);
  if (errFd >= 0) result.err = ReadAll(errFd), close(errFd);
  if (timedOut) result.err += "\n[still running after " + std::to_string(CommandTimeLimit.count()) + " s: killed]\n";
  return result;
}

bool HaveProgram(const std::string& name) {
  // command -v exits with 0 only when sh finds the name as a program, builtin or function.
  return RunCommand({"sh", "-c", "command -v " + name}).exitCode == 0;
}

TSmallFileSystem::TSmallFileSystem(const std::string& folder, const std::string& size) : folder_(folder) {
  // Short-circuits: without root nothing is created; the folder must not exist yet, and "64k"
  // becomes the tmpfs option "size=64k".
  mounted_ = geteuid() == 0 && mkdir(folder.c_str(), 0700) == 0 &&
             mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
}

void TSmallFileSystem::Unmount() {
  // Clearing mounted_ makes a second call, such as the one from the destructor, do nothing.
  if (mounted_) umount(folder_.c_str());
  mounted_ = false;
}

}  // namespace dravik::testing
