// The file behind a loop device: writing such a device writes that file, so a command that must not
// write over a file compares it with what a device stands on too.
#include "platform/LoopBacking.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace dravik {

namespace {
constexpr unsigned LoopMajor = 7;  // the block major number of every loop device (linux/major.h)
}  // namespace

TFileId LoopBackingFile(const std::string& path) {
  // Only a loop device is opened to ask: opening another drive could start its motor.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode) || major(st.st_rdev) != LoopMajor) return {};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  loop_info64 info{};
  const bool attached = ioctl(fd, LOOP_GET_STATUS64, &info) == 0;
  close(fd);
  if (!attached) return {};
  return {static_cast<uint64_t>(info.lo_device), static_cast<uint64_t>(info.lo_inode), true};
}

}  // namespace dravik
