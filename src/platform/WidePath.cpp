// Windows only: UTF-8 paths of the core as the wide paths of the system calls (long ones in the
// "\\?\" form), and the system's error codes as the errno values the core reports.
#include "platform/WidePath.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace dravik {

namespace {
// Below MAX_PATH less room for an 8.3 name: CreateDirectoryW's own limit.
constexpr size_t ClassicPathLimit = MAX_PATH - 12;
}  // namespace

// Asks for the needed length first, then converts into a string of exactly that size; no
// terminator is counted, because the input length is passed explicitly.
std::wstring Utf8ToWide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

// The same two-pass sizing as Utf8ToWide, in the other direction.
std::string WideToUtf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr, nullptr);
  return utf8;
}

namespace {
bool HasDevicePrefix(const std::wstring& path) {
  return path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0;
}

std::wstring Backslashed(const std::string& utf8Path) {
  std::wstring path = Utf8ToWide(utf8Path);
  // A prefixed path keeps its "/", because the system does not rewrite separators in that form.
  if (HasDevicePrefix(path)) return path;
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

std::wstring Prefixed(const std::wstring& path) {
  // A zero-size buffer makes the call return the size needed, including the terminator; got counts
  // without it. So got >= needed means the buffer no longer fits, and the unprefixed path is
  // returned, as on any failure.
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::vector<wchar_t> full(needed);
  const DWORD got = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (got == 0 || got >= needed) return path;
  std::wstring absolute(full.data(), got);
  // A share path \\server\share\x becomes \\?\UNC\server\share\x: its two leading backslashes are
  // replaced.
  if (absolute.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + absolute.substr(2);
  return L"\\\\?\\" + absolute;
}
}  // namespace

std::wstring WidePath(const std::string& utf8Path) {
  // \\?\ and \\.\ paths are handed over untouched: the caller chose that form.
  std::wstring path = Backslashed(utf8Path);
  // ClassicPathLimit is MAX_PATH - 12, or 248: a path of 247 units goes through as it is, while
  // one of 248 is made absolute and prefixed.
  if (HasDevicePrefix(path) || path.size() < ClassicPathLimit) return path;
  return Prefixed(path);
}

std::wstring LongWidePath(const std::string& utf8Path) {
  std::wstring path = Backslashed(utf8Path);
  return HasDevicePrefix(path) ? path : Prefixed(path);
}

// The text is strerror's text for the mapped errno, so every code that is not listed reads as
// EIO's message.
std::string WinErrorText(DWORD error) { return std::strerror(ErrnoFromWinError(error)); }

std::wstring JoinWide(const std::wstring& folder, const std::wstring& name) {
  // An empty folder gives the bare name; "C:\" with "a" gives "C:\a", without a doubled separator.
  if (folder.empty() || folder.back() == L'\\') return folder + name;
  return folder + L"\\" + name;
}

// Several codes share one errno value; any code not listed becomes EIO.
int ErrnoFromWinError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_CURRENT_DIRECTORY: return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_INVALID_NAME: return EINVAL;
    case ERROR_NOT_READY: return ENXIO;
    default: return EIO;
  }
}

}  // namespace dravik
