// The Windows drive back-ends: the raw floppy device of the NT family (\\.\A:) and the VWIN32
// device of the 95/98 family with its DOS absolute disk services. Built for Windows only.
#include "drive/WindowsDrive.h"

#include <winioctl.h>

#include <algorithm>
#include <cstdint>

#include "drive/Vwin32Registers.h"
#include "platform/WidePath.h"

namespace dravik {

namespace {
// The place of a transfer given with the transfer itself: Wine refuses to move a device's file
// pointer past its end, and a 32-bit pointer reaches only 2 GiB.
OVERLAPPED At(uint64_t offset) {
  OVERLAPPED place{};
  place.Offset = static_cast<DWORD>(offset);
  place.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return place;
}

// Whether the sector is past the end of the medium: its read meets the end of the file, or
// succeeds short of a whole sector.
bool PastTheEnd(HANDLE device, uint64_t sector) {
  uint8_t buffer[SectorSize];
  DWORD moved = 0;
  OVERLAPPED place = At(sector * SectorSize);
  if (!ReadFile(device, buffer, SectorSize, &moved, &place)) return GetLastError() == ERROR_HANDLE_EOF;
  return moved < SectorSize;
}

// Bytes on the medium behind an open device or file, 0 when the system cannot tell: the length
// a disk device reports, else its geometry, else the size of a file standing for the drive, else
// the end that reads find.
uint64_t MediumBytes(HANDLE device) {
  DWORD returned = 0;
  GET_LENGTH_INFORMATION length{};
  if (DeviceIoControl(device, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &returned, nullptr) &&
      length.Length.QuadPart > 0)
    return static_cast<uint64_t>(length.Length.QuadPart);
  DISK_GEOMETRY geometry{};
  if (DeviceIoControl(device, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry, &returned,
                      nullptr) &&
      geometry.Cylinders.QuadPart > 0)
    return static_cast<uint64_t>(geometry.Cylinders.QuadPart) * geometry.TracksPerCylinder *
           geometry.SectorsPerTrack * geometry.BytesPerSector;
  LARGE_INTEGER size{};
  if (GetFileType(device) != FILE_TYPE_DISK) return 0;
  if (GetFileSizeEx(device, &size) && size.QuadPart > 0) return static_cast<uint64_t>(size.QuadPart);
  return MediumEndByReading(device);
}

std::string Failure(const std::string& what, DWORD error) {
  if (error == ERROR_SHARING_VIOLATION) return what + ": in use by another program";
  return what + ": " + WinErrorText(error) + " (Windows error " + std::to_string(error) + ")";
}
}  // namespace

uint64_t MediumEndByReading(HANDLE device) {
  // One read at the last sector there can be: a system that does not end reads there (Windows
  // answers with an error) tells nothing this way, and nothing more is read.
  uint64_t inside = 0;        // every sector below is not past the end
  uint64_t past = UINT32_MAX;  // a sector past the end
  if (!PastTheEnd(device, past)) return 0;
  for (int probes = 0; probes < 32 && inside < past; ++probes) {
    const uint64_t middle = inside + (past - inside) / 2;
    if (PastTheEnd(device, middle))
      past = middle;
    else
      inside = middle + 1;
  }
  return past * SectorSize;
}

TRawDeviceDrive::TRawDeviceDrive(std::string Path) : path_(std::move(Path)) {}

bool TRawDeviceDrive::Open(char Drive, bool ForWrite) {
  Close();
  const DWORD access = ForWrite ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ;
  openedPath_ = path_.empty() ? DrivePath(Drive) : path_;
  // The drive's own device takes the letter exactly as passed; a configured device or a file
  // standing for the drive may have any name.
  device_ = openedPath_ == std::string("\\\\.\\") + Drive + ":"
                ? CreateFileA(openedPath_.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_RANDOM_ACCESS, nullptr)
                : CreateFileW(WidePath(openedPath_).c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_RANDOM_ACCESS, nullptr);
  openError_ = device_ == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  mediumBytes_ = device_ == INVALID_HANDLE_VALUE ? 0 : MediumBytes(device_);
  return device_ != INVALID_HANDLE_VALUE;
}

uint32_t TRawDeviceDrive::MediumSectors() const {
  if (device_ == INVALID_HANDLE_VALUE) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(mediumBytes_ / SectorSize, UINT32_MAX));
}

TSectorStatus TRawDeviceDrive::Transfer(char /*Drive*/, uint32_t FirstSector, uint16_t Count, uint8_t* Buffer,
                                        bool IsRead) {
  if (device_ == INVALID_HANDLE_VALUE || Count == 0 || Count > ChunkSectors) return StatusNoResponse;
  OVERLAPPED place = At(static_cast<uint64_t>(FirstSector) * SectorSize);
  DWORD moved = 0;
  const DWORD length = static_cast<DWORD>(Count) * SectorSize;
  const BOOL ok = IsRead ? ReadFile(device_, Buffer, length, &moved, &place)
                         : WriteFile(device_, Buffer, length, &moved, &place);
  if (!ok) {
    const DWORD error = GetLastError();
    // The end of the medium: the sectors asked for are not there.
    return error == ERROR_HANDLE_EOF ? StatusDataError : StatusFromWindowsError(error);
  }
  // Success with fewer bytes is the end of the medium: those sectors are not there.
  return moved == length ? StatusOk : StatusDataError;
}

void TRawDeviceDrive::Close() {
  if (device_ != INVALID_HANDLE_VALUE) ::CloseHandle(device_);
  device_ = INVALID_HANDLE_VALUE;
}

std::string TRawDeviceDrive::OpenFailure() const {
  return openError_ ? Failure(openedPath_.empty() ? std::string("drive") : openedPath_, openError_) : "";
}

bool TVwin32Drive::Open(char /*Drive*/, bool /*ForWrite*/) {
  Close();
  device_ = CreateFileA("\\\\.\\VWIN32", 0, 0, nullptr, 0, FILE_FLAG_OVERLAPPED | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  openError_ = device_ == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  return device_ != INVALID_HANDLE_VALUE;
}

TSectorStatus TVwin32Drive::Transfer(char Drive, uint32_t FirstSector, uint16_t Count, uint8_t* Buffer, bool IsRead) {
  // The service takes a 32-bit buffer address: the 95/98 family has no other kind.
  TRegisterBlock block =
      PackRegisterBlock(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Buffer)), FirstSector, Count, Drive);
  DWORD returned = 0;
  DeviceIoControl(device_, IsRead ? Vwin32AbsoluteRead : Vwin32AbsoluteWrite, &block, sizeof block, &block,
                  sizeof block, &returned, nullptr);
  return StatusFromRegisterBlock(block);
}

void TVwin32Drive::Close() {
  if (device_ != INVALID_HANDLE_VALUE) ::CloseHandle(device_);
  device_ = INVALID_HANDLE_VALUE;
}

std::string TVwin32Drive::OpenFailure() const { return openError_ ? Failure("\\\\.\\VWIN32", openError_) : ""; }

}  // namespace dravik
