// The Windows drive back-ends: the raw floppy device of the NT family (\\.\A:) and the VWIN32
// device of the 95/98 family with its DOS absolute disk services. Built for Windows only.
#pragma once

#include <windows.h>

#include <string>

#include "drive/DriveBackend.h"

namespace dravik {

// The bytes on the medium behind device as reads find its end: the first sector whose read
// succeeds short of a whole sector. Wine on Linux ends reads of a block device so, and answers
// none of the length and geometry requests; 0 when reads do not end so (Windows itself).
uint64_t MediumEndByReading(HANDLE device);

class TRawDeviceDrive : public TDriveBackend {
 public:
  // An empty path means the raw device of the drive letter given to Open.
  explicit TRawDeviceDrive(std::string Path = {});
  ~TRawDeviceDrive() override { Close(); }
  bool Open(char Drive, bool ForWrite) override;
  TSectorStatus Transfer(char Drive, uint32_t FirstSector, uint16_t Count, uint8_t* Buffer, bool IsRead) override;
  void Close() override;
  std::string OpenFailure() const override;
  uint32_t MediumSectors() const override;

 private:
  std::string path_;
  std::string openedPath_;
  HANDLE device_ = INVALID_HANDLE_VALUE;
  DWORD openError_ = 0;
  uint64_t mediumBytes_ = 0;
};

class TVwin32Drive : public TDriveBackend {
 public:
  ~TVwin32Drive() override { Close(); }
  bool Open(char Drive, bool ForWrite) override;
  TSectorStatus Transfer(char Drive, uint32_t FirstSector, uint16_t Count, uint8_t* Buffer, bool IsRead) override;
  void Close() override;
  std::string OpenFailure() const override;

 private:
  HANDLE device_ = INVALID_HANDLE_VALUE;
  DWORD openError_ = 0;
};

}  // namespace dravik
