// The Linux drive back-end: the block device (or a regular file) that a drive letter names,
// opened exclusively and with direct I/O, so that one sector really is one sector.
#include "drive/BlockDeviceDrive.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/FileHandle.h"

namespace dravik {

namespace {
constexpr size_t ChunkBytes = ChunkSectors * SectorSize;

int OpenDevice(const std::string& path, int access) {
  // Opening a FIFO or a character device could wait for ever (a FIFO for a writer) before its type
  // is known: only a block device or a file is opened, and the descriptor is checked again after.
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && !S_ISBLK(st.st_mode) && !S_ISREG(st.st_mode)) {
    errno = ENODEV;
    return -1;
  }
  // O_EXCL on a block device: refused while it is mounted or another program holds it.
  const int common = O_CLOEXEC | O_NOCTTY | O_EXCL;
  int fd = open(path.c_str(), access | common | O_DIRECT);
  // Some file systems refuse direct I/O for regular files: such files do without.
  if (fd < 0 && errno == EINVAL) fd = open(path.c_str(), access | common);
  return KeepAwayFromStandardStreams(fd);
}
}  // namespace

std::string SystemDrivePath(char Drive) { return Drive == 'B' || Drive == 'b' ? "/dev/fd1" : "/dev/fd0"; }

std::string TBlockDeviceDrive::OpenFailure() const {
  if (openError_ == 0) return {};
  const std::string what = openedPath_.empty() ? std::string("drive") : openedPath_;
  if (openError_ == EBUSY) return what + ": in use by another program or mounted";
  if (openError_ == ENODEV) return what + ": not a block device or a file";
  return what + ": " + std::strerror(openError_);
}

TBlockDeviceDrive::TBlockDeviceDrive(std::string Path) : path_(std::move(Path)) {}

TBlockDeviceDrive::~TBlockDeviceDrive() { Close(); }

bool TBlockDeviceDrive::Open(char Drive, bool ForWrite) {
  Close();
  openedPath_ = path_.empty() ? DrivePath(Drive) : path_;
  const std::string& path = openedPath_;
  if (path.empty()) {
    openError_ = ENODEV;
    return false;
  }
  fd_ = OpenDevice(path, ForWrite ? O_RDWR : O_RDONLY);
  // A write-protected floppy refuses to open for writing. Opened for reading it lets every write
  // report write protection, which is what the user needs to hear; the descriptor itself would
  // only refuse the writes as a bad handle.
  writeProtected_ = fd_ < 0 && ForWrite && errno == EROFS;
  if (writeProtected_) fd_ = OpenDevice(path, O_RDONLY);
  openError_ = fd_ < 0 ? errno : 0;
  if (fd_ < 0) return false;

  struct stat st {};
  if (fstat(fd_, &st) != 0 || !(S_ISBLK(st.st_mode) || S_ISREG(st.st_mode))) {
    openError_ = ENODEV;
    Close();
    return false;
  }
  regularFile_ = S_ISREG(st.st_mode);
  mediumBytes_ = regularFile_ ? static_cast<uint64_t>(st.st_size) : 0;
  if (!regularFile_ && ioctl(fd_, BLKGETSIZE64, &mediumBytes_) != 0) mediumBytes_ = 0;
  if (posix_memalign(reinterpret_cast<void**>(&aligned_), DirectIoAlignment, ChunkBytes) != 0) {
    openError_ = ENOMEM;
    Close();
    return false;
  }
  return true;
}

TSectorStatus TBlockDeviceDrive::Transfer(char /*Drive*/, uint32_t FirstSector, uint16_t Count, uint8_t* Buffer,
                                          bool IsRead) {
  if (fd_ < 0 || Count == 0 || Count > ChunkSectors) return StatusNoResponse;
  if (!IsRead && writeProtected_) return StatusWriteProtected;
  const uint64_t offset = static_cast<uint64_t>(FirstSector) * SectorSize;
  const size_t length = static_cast<size_t>(Count) * SectorSize;
  // The end of the medium: reading beyond it is a missing sector, so a disk whose boot sector
  // claims more than the drive holds reads on. A file standing in for a drive grows on writes.
  const bool beyondEnd = offset + length > mediumBytes_;
  if (IsRead && beyondEnd) return StatusDataError;
  if (!IsRead && beyondEnd && !regularFile_) return StatusDataError;

  // Direct I/O wants memory aligned to the page, not only to the sector: a caller's chunk buffer
  // is used as it is, anything else goes through ours.
  const bool direct = reinterpret_cast<uintptr_t>(Buffer) % DirectIoAlignment == 0;
  uint8_t* const io = direct ? Buffer : aligned_;
  if (!IsRead && !direct) std::memcpy(aligned_, Buffer, length);
  size_t done = 0;
  while (done < length) {
    const ssize_t moved = IsRead ? pread(fd_, io + done, length - done, static_cast<off_t>(offset + done))
                                 : pwrite(fd_, io + done, length - done, static_cast<off_t>(offset + done));
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) return StatusFromErrno(errno, IsRead);
    // A short count inside the medium is a run that failed somewhere in it.
    if (moved == 0) return StatusDataError;
    done += static_cast<size_t>(moved);
  }
  if (IsRead && !direct) std::memcpy(Buffer, aligned_, length);
  return StatusOk;
}

uint32_t TBlockDeviceDrive::MediumSectors() const {
  if (fd_ < 0) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(mediumBytes_ / SectorSize, UINT32_MAX));
}

void TBlockDeviceDrive::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  std::free(aligned_);
  aligned_ = nullptr;
}

}  // namespace dravik
