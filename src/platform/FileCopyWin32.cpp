// Copying a whole image file to a new name on Windows without ever emptying or changing the
// source, even when the new name reaches it under another spelling, a link or a hard link.
#include <cstdint>
#include <vector>

#include "platform/FileCopy.h"
#include "platform/WidePath.h"

namespace dravik {

namespace {
std::string Failure(const std::string& path, const std::string& reason) { return path + ": " + reason; }
std::string Failure(const std::string& path, DWORD error) { return Failure(path, WinErrorText(error)); }

class TWinHandle {
 public:
  explicit TWinHandle(HANDLE handle) : handle_(handle) {}
  ~TWinHandle() {
    if (Open()) ::CloseHandle(handle_);
  }
  TWinHandle(const TWinHandle&) = delete;
  TWinHandle& operator=(const TWinHandle&) = delete;
  HANDLE Get() const { return handle_; }
  bool Open() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

bool SameIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}
}  // namespace

std::string CopyImageFile(const std::string& Source, const std::string& Dest) {
  // The source is held against writers; the target is opened without emptying it and only
  // emptied once it is known not to be the source (its sharing would also refuse the source).
  TWinHandle source(CreateFileW(WidePath(Source).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!source.Open()) return Failure(Source, GetLastError());
  TWinHandle dest(CreateFileW(WidePath(Dest).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
  if (!dest.Open()) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) return Failure(Dest, "is the image being copied");
    return Failure(Dest, error);
  }
  BY_HANDLE_FILE_INFORMATION from{}, to{};
  if (!GetFileInformationByHandle(source.Get(), &from) || !GetFileInformationByHandle(dest.Get(), &to))
    return Failure(Dest, GetLastError());
  if (SameIdentity(from, to)) return Failure(Dest, "is the image being copied");
  if (GetFileType(dest.Get()) != FILE_TYPE_DISK || (to.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return Failure(Dest, "not a regular file");
  if (!SetEndOfFile(dest.Get())) return Failure(Dest, GetLastError());

  std::vector<uint8_t> buffer(1 << 16);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(source.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
      return Failure(Source, GetLastError());
    if (got == 0) break;
    DWORD put = 0;
    if (!WriteFile(dest.Get(), buffer.data(), got, &put, nullptr) || put != got)
      return Failure(Dest, GetLastError() != 0 ? GetLastError() : static_cast<DWORD>(ERROR_WRITE_FAULT));
  }
  // The copy may be the only sound one of an old disk: it is on the medium before success is told.
  if (!FlushFileBuffers(dest.Get())) return Failure(Dest, GetLastError());
  return {};
}

}  // namespace dravik
