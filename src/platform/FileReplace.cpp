// A file replaced whole: a new file created beside it under a name nobody else uses, then put in
// its place in one step, so that a reader finds the old version or the new one, never half of one.
#include "platform/FileReplace.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace dravik {

namespace {
// The new files being written, so that a program stopped by Ctrl-C, a hang-up or kill (not kill
// -9) takes them with it instead of leaving a whole image or map beside the old one. A fixed
// table: the signal handler may only read plain memory and call unlink.
constexpr size_t MaxPendingFiles = 4;
constexpr size_t MaxPendingPath = 4096;
char pendingFiles[MaxPendingFiles][MaxPendingPath];
volatile sig_atomic_t pendingUsed[MaxPendingFiles];
constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void RemovePendingAndStop(int signal) {
  for (size_t i = 0; i < MaxPendingFiles; ++i)
    if (pendingUsed[i]) unlink(pendingFiles[i]);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

// Takes the stop signals that nobody else handles (a host with handlers of its own keeps them).
void WatchStopSignals() {
  static bool watching = false;
  if (watching) return;
  watching = true;
  for (const int signal : StopSignals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction remove {};
    remove.sa_handler = RemovePendingAndStop;
    sigemptyset(&remove.sa_mask);
    sigaction(signal, &remove, nullptr);
  }
}

void Remember(const std::string& tempPath) {
  if (tempPath.size() >= MaxPendingPath) return;
  WatchStopSignals();
  for (size_t i = 0; i < MaxPendingFiles; ++i) {
    if (pendingUsed[i]) continue;
    std::memcpy(pendingFiles[i], tempPath.c_str(), tempPath.size() + 1);
    pendingUsed[i] = 1;
    return;
  }
}

void Forget(const std::string& tempPath) {
  for (size_t i = 0; i < MaxPendingFiles; ++i)
    if (pendingUsed[i] && tempPath == pendingFiles[i]) pendingUsed[i] = 0;
}
}  // namespace

THandle CreateBeside(const std::string& path, std::string& tempPath, int& error, TNewFileAccess access) {
  const mode_t mode = access == TNewFileAccess::OwnerOnly ? 0600 : 0666;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    tempPath = path + ".new" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0) {
      fd = KeepAwayFromStandardStreams(fd);
      if (fd >= 0) {
        Remember(tempPath);
        return fd;
      }
      error = errno;
      unlink(tempPath.c_str());
      return FailedHandle;
    }
    if (errno != EEXIST) break;
  }
  error = errno;
  return FailedHandle;
}

namespace {
// Puts the new file in the old one's place in one step. Over an existing plain file the two names
// are exchanged and the old file, now under the new file's name, removed: ext4 (auto_da_alloc)
// starts writing out a file renamed over another before the rename, which costs most of a
// millisecond on a busy disk, and a rescue replaces its map after every sector it recovers.
// Either way a reader finds the old file or the new one, whole; anything but a plain file is left
// to rename, which refuses to replace a folder.
bool SwapIn(const std::string& tempPath, const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      renameat2(AT_FDCWD, tempPath.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
    unlink(tempPath.c_str());
    return true;
  }
  return rename(tempPath.c_str(), path.c_str()) == 0;
}
}  // namespace

bool ReplaceWithNew(THandle handle, const std::string& tempPath, const std::string& path, int& error) {
  const bool replaced = close(handle) == 0 && SwapIn(tempPath, path);
  if (!replaced) {
    error = errno;
    unlink(tempPath.c_str());
  }
  Forget(tempPath);
  return replaced;
}

void DiscardNew(THandle handle, const std::string& tempPath) {
  close(handle);
  unlink(tempPath.c_str());
  Forget(tempPath);
}

}  // namespace dravik
