// Shared helpers of the test suites: scratch folders, files, GBK literals, running commands.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/Fat12Builder.h"
#include "session/FloppyImg.h"

namespace dravik::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TScratchDir {
 public:
  TScratchDir();
  ~TScratchDir();
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);

// Writes the built image into dir and loads it; the result of LoadImage.
int LoadBuilt(TFloppyImg& image, const fixtures::TFat12Builder& disk, const TScratchDir& dir);

// The names of a folder's children, in order.
std::vector<std::string> ChildNames(const TDirTreeNode& folder);

// The GBK bytes of UTF-8 text, for comparing with the session's strings.
std::string Gbk(const std::string& utf8);

// While it lives, the system's temporary folder ($TMPDIR; %TMP% on Windows) is the given folder, so
// that the sessions made meanwhile have a working folder of the test's own, which no other test
// running at the same time writes into.
class TTemporaryFolderOverride {
 public:
  explicit TTemporaryFolderOverride(const std::string& folder);
  ~TTemporaryFolderOverride();
  TTemporaryFolderOverride(const TTemporaryFolderOverride&) = delete;
  TTemporaryFolderOverride& operator=(const TTemporaryFolderOverride&) = delete;

 private:
  struct TSaved {
    std::string name;
    bool was = false;
    std::string value;
  };
  std::vector<TSaved> saved_;
};

// Collects every line the session reports from its construction on.
struct TCapture {
  explicit TCapture(TFloppyImg& image);
  std::vector<std::string> lines;
};

// What the tests ask of the system, in TestSystem.cpp (Linux) or TestSystemWin32.cpp. Each gives
// false where the system cannot do it.
bool MakeHardLink(const std::string& existing, const std::string& newName);
bool MakeSymbolicLink(const std::string& target, const std::string& linkName);
bool MakeFifo(const std::string& path);
bool MakeFolder(const std::string& path);
bool RemoveFile(const std::string& path);
void SetEnvironment(const std::string& name, const std::string& value);
void UnsetEnvironment(const std::string& name);
// The GBK bytes of one UTF-16 unit by the system's own converter (iconv, or code page 936).
std::string SystemGbk(uint16_t unit);
// While it lives, the process may write files of at most Bytes bytes, a larger write failing with
// EFBIG as on a full disk (not with a signal). Active() is false where the system has no such limit.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(uint64_t Bytes);
  ~TFileSizeLimit();
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
  bool Active() const { return active_; }

 private:
  bool active_ = false;
  uint64_t savedLimit_ = 0;
  void (*savedHandler_)(int) = nullptr;
};
// A file that starts with the given bytes and is size bytes long (sparse where possible).
bool MakeLargeFile(const std::string& path, const std::vector<uint8_t>& start, uint64_t size);

struct TCommandResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};
// Runs argv (no shell) with standard input closed and no other descriptor of the caller's, and
// collects both output streams. A command still running after CommandTimeLimit is killed, and
// says so at the end of err.
constexpr std::chrono::seconds CommandTimeLimit{300};
TCommandResult RunCommand(const std::vector<std::string>& argv);

// Whether a program is on PATH.
bool HaveProgram(const std::string& name);

#ifndef _WIN32
// A small file system (tmpfs of `size`, such as "64k") mounted on a new folder, for filling it up;
// not ready where the system does not allow it (mounting needs root). Unmounted at the latest
// when it goes.
class TSmallFileSystem {
 public:
  TSmallFileSystem(const std::string& folder, const std::string& size);
  ~TSmallFileSystem() { Unmount(); }
  TSmallFileSystem(const TSmallFileSystem&) = delete;
  TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;
  bool Ready() const { return mounted_; }
  void Unmount();

 private:
  std::string folder_;
  bool mounted_ = false;
};
#endif

}  // namespace dravik::testing
