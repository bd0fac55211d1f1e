// Whether two names reach the same file on Windows, judged by volume serial number and file
// index, so that another spelling of a path, a short 8.3 name or a hard link is recognised.
#include "platform/SameFile.h"
#include "platform/WidePath.h"

namespace dravik {

namespace {
TFileId IdOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return {};
  return {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, true,
          (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
          static_cast<int64_t>((static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                               info.ftLastWriteTime.dwLowDateTime)};
}
}  // namespace

TFileId FileIdOf(THandle handle) {
  if (handle <= 0) return {};
  return IdOf(IntToHandle(handle));
}

// Asks for no access at all: such an open is never refused for sharing, so even a file that is
// held without sharing (the open image) can be identified by another of its names.
TFileId FileIdOf(const std::string& path) {
  HANDLE file = CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  const TFileId id = IdOf(file);
  ::CloseHandle(file);
  return id;
}

bool IsSameFile(THandle handle, const std::string& path) { return FileIdOf(handle).Matches(FileIdOf(path)); }

bool IsSameFile(const std::string& first, const std::string& second) {
  return FileIdOf(first).Matches(FileIdOf(second));
}

}  // namespace dravik
