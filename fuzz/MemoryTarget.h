// An extraction target that keeps the folders and names it is given in memory instead of
// creating them, for the many fuzz inputs that do not go through a real folder. It answers as a
// real folder would (a name taken, a file where a folder is asked for) and stops the process on
// what no real one would take: a name with "/" or NUL, an empty or dot name, one of more than
// 255 bytes. File contents are written for real, into one in-memory file that all files share.
#pragma once

#include <unordered_map>
#include <string>
#include <vector>

#include "fat/ExtractWalk.h"

namespace dravik::fuzz {

class TMemoryTarget : public TExtractTarget {
 public:
  // sink: the in-memory file that takes every file's contents.
  explicit TMemoryTarget(THandle sink);

  TFileId Existing(const std::string& name) override;
  THandle NewFile(const std::string& name, int& error) override;
  TFileId FileId(THandle) override { return sinkId_; }
  void FinishFile(THandle file, const std::string& name, const TDirTreeNode& node) override;
  void DiscardFile(THandle file, const std::string& name) override;
  bool EnterFolder(const std::string& name, int& error) override;
  TFileId CurrentFolder(int& error) override;
  void LeaveFolder(const TDirTreeNode& folder) override;

 private:
  struct TEntry {
    bool folder = false;
    size_t index = 0;  // of the folder in folders_
  };
  using TFolder = std::unordered_map<std::string, TEntry>;

  TFolder& Current() { return folders_[path_.back()]; }
  TFileId FolderId(size_t index) const;

  THandle sink_;
  TFileId sinkId_;
  std::vector<TFolder> folders_;  // [0]: the chosen folder
  std::vector<size_t> path_;      // the folders entered, from the chosen one down
};

}  // namespace dravik::fuzz
