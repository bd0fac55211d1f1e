// The Windows drive back-ends: the raw floppy device of the NT family (\\.\A:) and the VWIN32
// device of the 95/98 family with its DOS absolute disk services. Built for Windows only.
#include "drive/WindowsDrive.h"

#include "drive/Vwin32Registers.h"
#include "platform/WidePath.h"

namespace dravik {

namespace {
std::string Failure(const std::string& what, DWORD error) {
  if (error == ERROR_SHARING_VIOLATION) return what + ": in use by another program";
  return what + ": " + WinErrorText(error) + " (Windows error " + std::to_string(error) + ")";
}
}  // namespace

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
  return device_ != INVALID_HANDLE_VALUE;
}

TSectorStatus TRawDeviceDrive::Transfer(char /*Drive*/, uint32_t FirstSector, uint16_t Count, uint8_t* Buffer,
                                        bool IsRead) {
  if (device_ == INVALID_HANDLE_VALUE || Count == 0 || Count > ChunkSectors) return StatusNoResponse;
  SetFilePointer(device_, static_cast<LONG>(FirstSector * SectorSize), nullptr, FILE_BEGIN);
  DWORD moved = 0;
  const DWORD length = static_cast<DWORD>(Count) * SectorSize;
  const BOOL ok = IsRead ? ReadFile(device_, Buffer, length, &moved, nullptr)
                         : WriteFile(device_, Buffer, length, &moved, nullptr);
  if (!ok) return StatusFromWindowsError(GetLastError());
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
