// Copying a whole image file to a new name on Windows without ever emptying or changing the
// source, even when the new name reaches it under another spelling, a link or a hard link.
#include <algorithm>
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

}  // namespace

std::string CopyImageFile(const std::string& Source, const std::string& Dest) {
  // The source is held against writers while it is copied.
  TWinHandle source(CreateFileW(WidePath(Source).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!source.Open()) return Failure(Source, GetLastError());
  return CopyOpenFile(HandleToInt(source.Get()), Source, Dest);
}

std::string CopyOpenFile(THandle source, const std::string& sourceName, const std::string& Dest,
                         const std::vector<TFileId>& keep) {
  // The target is opened without emptying it and only emptied once it is known to be neither the
  // source nor a kept file (its sharing would also refuse a source held without sharing).
  TWinHandle dest(CreateFileW(WidePath(Dest).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
  if (!dest.Open()) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) return Failure(Dest, "is the image being copied");
    return Failure(Dest, error);
  }
  const TFileId to = FileIdOf(HandleToInt(dest.Get()));
  if (!to.known) return Failure(Dest, GetLastError());
  if (FileIdOf(source).Matches(to)) return Failure(Dest, "is the image being copied");
  for (const TFileId& kept : keep)
    if (kept.Matches(to)) return Failure(Dest, "is the image being copied");
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(dest.Get(), &info)) return Failure(Dest, GetLastError());
  if (GetFileType(dest.Get()) != FILE_TYPE_DISK || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return Failure(Dest, "not a regular file");
  if (!SetEndOfFile(dest.Get())) return Failure(Dest, GetLastError());

  std::vector<uint8_t> buffer(1 << 16);
  const int64_t size = HandleSize(source);
  if (size < 0) return Failure(sourceName, GetLastError());
  for (uint64_t offset = 0; offset < static_cast<uint64_t>(size);) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), static_cast<uint64_t>(size) - offset));
    const size_t got = ReadAt(source, offset, buffer.data(), want);
    if (got == 0) return Failure(sourceName, GetLastError() != 0 ? GetLastError() : static_cast<DWORD>(ERROR_READ_FAULT));
    if (WriteAt(HandleToInt(dest.Get()), offset, buffer.data(), got) < got)
      return Failure(Dest, GetLastError() != 0 ? GetLastError() : static_cast<DWORD>(ERROR_WRITE_FAULT));
    offset += got;
  }
  // The copy may be the only sound one of an old disk: it is on the medium before success is told.
  if (!FlushFileBuffers(dest.Get())) return Failure(Dest, GetLastError());
  return {};
}

}  // namespace dravik
