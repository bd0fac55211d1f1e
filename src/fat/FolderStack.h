// The chain of folders an extraction is writing into, from the chosen folder down, held with a
// bounded number of open descriptors however deep the chain: levels that had to be closed are
// opened again by walking down from the chosen folder and checked to be the same folders.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace dravik {

class TFolderStack {
 public:
  // At most this many levels are open at a time, besides the base.
  static constexpr size_t MaxOpenLevels = 16;

  // base: the open chosen folder, which stays the caller's.
  explicit TFolderStack(int base) : base_(base) {}
  ~TFolderStack();
  TFolderStack(const TFolderStack&) = delete;
  TFolderStack& operator=(const TFolderStack&) = delete;

  // Opens the folder name inside the current one, creating it when missing, never through a
  // symbolic link, and makes it the current one. False, with errno set, when it cannot.
  bool Enter(const std::string& name);
  // The current folder (the base when no level was entered), opened again when it had been
  // closed; -1 with errno set when it cannot be, or is no longer the folder that was entered.
  int Current();
  // Closes the current level; its parent becomes the current folder.
  void Leave();
  // The device and inode of the current folder as it was entered (the base's looked up once),
  // opened again and checked when it had been closed; false, with errno set, when it cannot be.
  bool CurrentId(dev_t& device, ino_t& inode);
  size_t Depth() const { return levels_.size(); }

 private:
  struct TLevel {
    std::string name;
    dev_t device;
    ino_t inode;
    int fd;  // -1 while closed
  };
  // Closes the shallowest open level while more than MaxOpenLevels are open.
  void Trim();
  // Opens every level again from the base; the deepest MaxOpenLevels stay open.
  bool Reopen();

  int base_;
  bool baseKnown_ = false;
  dev_t baseDevice_ = 0;
  ino_t baseInode_ = 0;
  std::vector<TLevel> levels_;
  size_t open_ = 0;       // levels with a descriptor: always the deepest ones
};

}  // namespace dravik
