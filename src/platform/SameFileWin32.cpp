// Whether two names reach the same file on Windows, judged by volume serial number and file
// index, so that another spelling of a path, a short 8.3 name or a hard link is recognised.
#include "platform/SameFile.h"
#include "platform/WidePath.h"

namespace dravik {

namespace {
struct TIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
};

bool IdentityOf(HANDLE file, TIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return false;
  identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

// Asks for no access at all: such an open is never refused for sharing, so even a file that is
// held without sharing (the open image) can be identified by another of its names.
bool IdentityOf(const std::string& path, TIdentity& identity) {
  HANDLE file = CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool known = IdentityOf(file, identity);
  ::CloseHandle(file);
  return known;
}

bool SameIdentity(const TIdentity& a, const TIdentity& b) {
  return a.volume == b.volume && a.indexHigh == b.indexHigh && a.indexLow == b.indexLow;
}
}  // namespace

bool IsSameFile(THandle handle, const std::string& path) {
  TIdentity open, named;
  if (handle <= 0 || !IdentityOf(IntToHandle(handle), open) || !IdentityOf(path, named)) return false;
  return SameIdentity(open, named);
}

bool IsSameFile(const std::string& first, const std::string& second) {
  TIdentity a, b;
  if (!IdentityOf(first, a) || !IdentityOf(second, b)) return false;
  return SameIdentity(a, b);
}

}  // namespace dravik
