// The chain of folders an extraction is writing into, from the chosen folder down, held with a
// bounded number of open descriptors however deep the chain.
#include "fat/FolderStack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/FileHandle.h"

namespace dravik {

namespace {
int OpenFolderAt(int parent, const std::string& name) {
  return KeepAwayFromStandardStreams(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

void CloseKeepingErrno(int fd) {
  const int saved = errno;
  close(fd);
  errno = saved;
}
}  // namespace

TFolderStack::~TFolderStack() {
  for (TLevel& level : levels_)
    if (level.fd >= 0) close(level.fd);
}

bool TFolderStack::Enter(const std::string& name) {
  const int parent = Current();
  if (parent < 0) return false;
  mkdirat(parent, name.c_str(), 0777);
  const int fd = OpenFolderAt(parent, name);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    CloseKeepingErrno(fd);
    return false;
  }
  // A read-only folder left by an earlier extraction must take the new contents.
  if ((st.st_mode & S_IWUSR) == 0) fchmod(fd, st.st_mode | S_IWUSR);
  levels_.push_back({name, st.st_dev, st.st_ino, fd});
  ++open_;
  Trim();
  return true;
}

int TFolderStack::Current() {
  if (levels_.empty()) return base_;
  if (levels_.back().fd < 0 && !Reopen()) return -1;
  return levels_.back().fd;
}

bool TFolderStack::CurrentId(dev_t& device, ino_t& inode) {
  if (Current() < 0) return false;
  if (!levels_.empty()) {
    device = levels_.back().device;
    inode = levels_.back().inode;
    return true;
  }
  if (!baseKnown_) {
    struct stat st {};
    if (fstat(base_, &st) != 0) return false;
    baseKnown_ = true;
    baseDevice_ = st.st_dev;
    baseInode_ = st.st_ino;
  }
  device = baseDevice_;
  inode = baseInode_;
  return true;
}

void TFolderStack::Leave() {
  if (levels_.empty()) return;
  if (levels_.back().fd >= 0) {
    close(levels_.back().fd);
    --open_;
  }
  levels_.pop_back();
}

void TFolderStack::Trim() {
  for (size_t i = levels_.size() - open_; open_ > MaxOpenLevels; ++i) {
    close(levels_[i].fd);
    levels_[i].fd = -1;
    --open_;
  }
}

bool TFolderStack::Reopen() {
  // Only reached when no level is open: the open ones are always the deepest, and the current
  // level is the deepest of all.
  const size_t keepFrom = levels_.size() > MaxOpenLevels ? levels_.size() - MaxOpenLevels : 0;
  int parent = base_;
  for (size_t i = 0; i < levels_.size(); ++i) {
    TLevel& level = levels_[i];
    const int fd = OpenFolderAt(parent, level.name);
    if (parent != base_ && i <= keepFrom) CloseKeepingErrno(parent);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && (st.st_dev != level.device || st.st_ino != level.inode)) errno = ESTALE;
    if (fd < 0 || st.st_dev != level.device || st.st_ino != level.inode) {
      if (fd >= 0) CloseKeepingErrno(fd);
      // Nothing stays open, so that the open levels are again the deepest ones (none).
      for (TLevel& opened : levels_)
        if (opened.fd >= 0) CloseKeepingErrno(std::exchange(opened.fd, -1));
      open_ = 0;
      return false;
    }
    if (i >= keepFrom) {
      level.fd = fd;
      ++open_;
    }
    parent = fd;
  }
  return true;
}

}  // namespace dravik
