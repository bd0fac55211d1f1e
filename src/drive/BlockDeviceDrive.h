// The Linux drive back-end: the block device (or a regular file) that a drive letter names,
// opened exclusively and with direct I/O, so that one sector really is one sector.
#pragma once

#include <string>

#include "drive/DriveBackend.h"

namespace dravik {

class TBlockDeviceDrive : public TDriveBackend {
 public:
  // An empty path means the device of the drive letter given to Open.
  explicit TBlockDeviceDrive(std::string Path = {});
  ~TBlockDeviceDrive() override;

  bool Open(char Drive, bool ForWrite) override;
  TSectorStatus Transfer(char Drive, uint32_t FirstSector, uint16_t Count, uint8_t* Buffer, bool IsRead) override;
  void Close() override;

  std::string OpenFailure() const override;
  uint32_t MediumSectors() const override;

 private:
  std::string path_;
  std::string openedPath_;
  int fd_ = -1;
  int openError_ = 0;
  bool regularFile_ = false;
  bool writeProtected_ = false;  // opened for writing, the medium refused: every write is refused
  uint64_t mediumBytes_ = 0;
  uint8_t* aligned_ = nullptr;  // a chunk's worth of memory aligned for direct I/O
};

}  // namespace dravik
