#include "MemoryTarget.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/DosStamp.h"

namespace dravik::fuzz {

namespace {
// A name that no folder of any system would take is a fault of the walk or of the names.
void CheckName(const std::string& name) {
  const bool bad = name.empty() || name == "." || name == ".." || name.size() > 255 ||
                   name.find('/') != std::string::npos || name.find('\0') != std::string::npos;
  if (!bad) return;
  std::fprintf(stderr, "extraction asked for an impossible file name (%zu bytes)\n", name.size());
  std::abort();
}

// Folder identities that no real file shares.
constexpr uint64_t MemoryDevice = ~uint64_t{0};

// The stamps go through the conversion that a real file's times get (which has no file to set).
void ConvertStamps(const TDirTreeNode& node) {
  timespec time{};
  for (const uint32_t stamp : {node.CreateStamp, node.AccessStamp, node.WriteStamp}) DosStampToTime(stamp, time);
}
}  // namespace

TMemoryTarget::TMemoryTarget(THandle sink) : sink_(sink), sinkId_(FileIdOf(sink)), folders_(1), path_{0} {}

TFileId TMemoryTarget::FolderId(size_t index) const { return {MemoryDevice, index, true}; }

TFileId TMemoryTarget::Existing(const std::string& name) {
  CheckName(name);
  const auto found = Current().find(name);
  if (found == Current().end()) return {};
  return found->second.folder ? FolderId(found->second.index) : sinkId_;
}

THandle TMemoryTarget::NewFile(const std::string& name, int& error) {
  CheckName(name);
  auto found = Current().find(name);
  if (found != Current().end() && found->second.folder) {
    error = EEXIST;  // a folder is not removed to make room for a file
    return FailedHandle;
  }
  Current()[name] = TEntry{};
  return sink_;
}

void TMemoryTarget::FinishFile(THandle, const std::string&, const TDirTreeNode& node) {
  ConvertStamps(node);  // the sink stays open
}

void TMemoryTarget::DiscardFile(THandle, const std::string& name) { Current().erase(name); }

bool TMemoryTarget::EnterFolder(const std::string& name, int& error) {
  CheckName(name);
  auto found = Current().find(name);
  if (found != Current().end() && !found->second.folder) {
    error = ENOTDIR;
    return false;
  }
  if (found == Current().end()) {
    const size_t index = folders_.size();
    Current()[name] = TEntry{true, index};
    folders_.emplace_back();
    path_.push_back(index);
  } else {
    path_.push_back(found->second.index);
  }
  return true;
}

TFileId TMemoryTarget::CurrentFolder(int&) { return FolderId(path_.back()); }

void TMemoryTarget::LeaveFolder(const TDirTreeNode& folder) {
  ConvertStamps(folder);
  if (path_.size() == 1) {
    std::fprintf(stderr, "extraction left the chosen folder\n");
    std::abort();
  }
  path_.pop_back();
}

}  // namespace dravik::fuzz
