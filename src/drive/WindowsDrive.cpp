// The Windows drive back-ends: the raw floppy device of the NT family and the VWIN32 device of
// the 95/98 family. Built on Windows only.
#ifdef _WIN32

#include "drive/WindowsDrive.h"

#include <string>

#include "drive/Vwin32Registers.h"

namespace dravik {

namespace {
std::string Failure(const std::string& what, DWORD error) { return what + ": Windows error " + std::to_string(error); }
}  // namespace

bool TRawDeviceDrive::Open(char Drive, bool ForWrite) {
  Close();
  const std::string path = std::string("\\\\.\\") + Drive + ":";
  const DWORD access = ForWrite ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ;
  device_ = CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS,
                        nullptr);
  openError_ = device_ == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  return device_ != INVALID_HANDLE_VALUE;
}

TSectorStatus TRawDeviceDrive::Transfer(char /*Drive*/, uint32_t FirstSector, uint16_t Count, uint8_t* Buffer,
                                        bool IsRead) {
  SetFilePointer(device_, static_cast<LONG>(FirstSector * SectorSize), nullptr, FILE_BEGIN);
  DWORD moved = 0;
  const DWORD length = static_cast<DWORD>(Count) * SectorSize;
  const BOOL ok = IsRead ? ReadFile(device_, Buffer, length, &moved, nullptr)
                         : WriteFile(device_, Buffer, length, &moved, nullptr);
  return ok ? StatusOk : StatusFromWindowsError(GetLastError());
}

void TRawDeviceDrive::Close() {
  if (device_ != INVALID_HANDLE_VALUE) CloseHandle(device_);
  device_ = INVALID_HANDLE_VALUE;
}

std::string TRawDeviceDrive::OpenFailure() const { return openError_ ? Failure("floppy drive", openError_) : ""; }

bool TVwin32Drive::Open(char /*Drive*/, bool /*ForWrite*/) {
  Close();
  device_ = CreateFileA("\\\\.\\VWIN32", 0, 0, nullptr, 0, FILE_FLAG_OVERLAPPED | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  openError_ = device_ == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  return device_ != INVALID_HANDLE_VALUE;
}

TSectorStatus TVwin32Drive::Transfer(char Drive, uint32_t FirstSector, uint16_t Count, uint8_t* Buffer, bool IsRead) {
  TRegisterBlock block =
      PackRegisterBlock(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Buffer)), FirstSector, Count, Drive);
  DWORD returned = 0;
  DeviceIoControl(device_, IsRead ? Vwin32AbsoluteRead : Vwin32AbsoluteWrite, &block, sizeof block, &block,
                  sizeof block, &returned, nullptr);
  return StatusFromRegisterBlock(block);
}

void TVwin32Drive::Close() {
  if (device_ != INVALID_HANDLE_VALUE) CloseHandle(device_);
  device_ = INVALID_HANDLE_VALUE;
}

std::string TVwin32Drive::OpenFailure() const { return openError_ ? Failure("VWIN32", openError_) : ""; }

}  // namespace dravik

#endif
