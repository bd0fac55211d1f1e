// Shared helpers of the test suites: scratch folders, files, GBK literals, running commands.
#include "TestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/GbkText.h"

extern char** environ;

namespace dravik::testing {

TScratchDir::TScratchDir() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/dravik-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TScratchDir::~TScratchDir() {
  std::error_code ec;
  // Read-only folders left by a test must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int LoadBuilt(TFloppyImg& image, const fixtures::TFat12Builder& disk, const TScratchDir& dir) {
  disk.WriteTo(dir / "built.img");
  return image.LoadImage(dir / "built.img");
}

std::vector<std::string> ChildNames(const TDirTreeNode& folder) {
  std::vector<std::string> names;
  for (const TDirTreeNode* n = folder.FirstChild.get(); n != nullptr; n = n->NextSibling.get()) names.push_back(n->Name);
  return names;
}

std::string Gbk(const std::string& utf8) { return Utf8ToGbk(utf8); }

TCapture::TCapture(TFloppyImg& image) {
  image.TestInfo = [this](TFloppyImg*, const std::string& line) { lines.push_back(line); };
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

TCommandResult RunCommand(const std::vector<std::string>& argv) {
  TScratchDir scratch;
  const std::string outPath = scratch / "out";
  const std::string errPath = scratch / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  TCommandResult result;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  int outFd = open(outPath.c_str(), O_RDONLY);
  int errFd = open(errPath.c_str(), O_RDONLY);
  if (outFd >= 0) result.out = ReadAll(outFd), close(outFd);
  if (errFd >= 0) result.err = ReadAll(errFd), close(errFd);
  return result;
}

bool HaveProgram(const std::string& name) {
  return RunCommand({"sh", "-c", "command -v " + name}).exitCode == 0;
}

}  // namespace dravik::testing
