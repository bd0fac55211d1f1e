// Files and folders of the host read for adding to an image, on Windows: names as UTF-16 from the
// system, times as DOS stamps of local time and the attribute bits as Windows keeps them.
#include <algorithm>
#include <ctime>
#include <memory>

#include "platform/DosStamp.h"
#include "platform/SameFile.h"
#include "platform/SourceFiles.h"
#include "platform/WidePath.h"

namespace dravik {

namespace {

// Far beyond the largest FAT12 volume: a file this large is refused before it is read.
constexpr uint64_t FileSizeLimit = uint64_t{2} << 30;
// More entries than the largest floppy's data area could hold as directory entries, and more
// folder levels than a path of 260 characters can name: beyond them a tree is not for a floppy.
constexpr size_t EntryLimit = 1u << 17;
constexpr int DepthLimit = 130;
constexpr DWORD AttrKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
constexpr DWORD MaxPiece = 1u << 20;

struct THandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using THeld = std::unique_ptr<void, THandleCloser>;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string LastPart(const std::string& path) {
  size_t end = path.size();
  while (end > 0 && IsSeparator(path[end - 1])) --end;
  size_t start = end;
  while (start > 0 && !IsSeparator(path[start - 1]) && path[start - 1] != ':') --start;
  std::string part = path.substr(start, end - start);
  if (part == "." || part == ".." || part.empty()) {
    // The folder's own name, which "." or "C:" does not tell.
    wchar_t full[MAX_PATH + 1];
    const DWORD length = GetFullPathNameW(WidePath(path).c_str(), MAX_PATH + 1, full, nullptr);
    if (length == 0 || length > MAX_PATH) return part;
    const std::string resolved = WideToUtf8(std::wstring_view(full, length));
    return resolved == path ? part : LastPart(resolved);
  }
  return part;
}

// The DOS stamp of a system time, in local time. FileTimeToDosDateTime takes 1980 to 2107 only:
// a time outside them gets the nearest stamp FAT can hold.
uint32_t StampOf(const FILETIME& utc, uint8_t* fine = nullptr) {
  FILETIME local{};
  if (!FileTimeToLocalFileTime(&utc, &local)) return 0;
  if (fine != nullptr) {
    const uint64_t units = (static_cast<uint64_t>(local.dwHighDateTime) << 32) | local.dwLowDateTime;
    *fine = static_cast<uint8_t>((units / 100000) % 200);  // 10 ms units of the two-second step
  }
  WORD date = 0;
  WORD time = 0;
  if (FileTimeToDosDateTime(&local, &date, &time)) return static_cast<uint32_t>(date) << 16 | time;
  SYSTEMTIME parts{};
  if (!FileTimeToSystemTime(&local, &parts)) return 0;
  std::tm tm{};
  tm.tm_year = parts.wYear - 1900;
  tm.tm_mon = parts.wMonth - 1;
  tm.tm_mday = parts.wDay;
  tm.tm_hour = parts.wHour;
  tm.tm_min = parts.wMinute;
  tm.tm_sec = parts.wSecond;
  return DosStampOfLocalTime(tm);
}

// Asks for no access at all: such an open is never refused for sharing, so even the open image is
// known by another of its names.
TFileId IdAt(const std::wstring& wide) {
  HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  const TFileId id = FileIdOf(HandleToInt(file));
  ::CloseHandle(file);
  return id;
}

bool SameVersion(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow &&
         CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) == 0;
}

class TSourceReader {
 public:
  TSourceReader(uint64_t byteLimit, TFileId avoid) : byteLimit_(byteLimit), avoid_(avoid) {}

  bool Read(const std::wstring& wide, const std::string& path, int depth, TSourceEntry& entry) {
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Fail(path, WinErrorText(GetLastError()));
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Fail(path, "is a symbolic link; links are refused, not followed");
    // Known before it is opened: the image may be held open without sharing.
    if (avoid_.known && avoid_.Matches(IdAt(wide)))
      return Fail(path, "is the image itself, which cannot be added to itself");
    if (++entries_ > EntryLimit)
      return Fail(path, "is one entry too many: more than " + std::to_string(EntryLimit) + " files and folders, more than a floppy holds");

    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A file is shared for reading only: nobody writes it while it is read.
    const DWORD share = folder ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ;
    HANDLE opened = CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return Fail(path, WinErrorText(GetLastError()));
    THeld file(opened);
    if (GetFileType(opened) != FILE_TYPE_DISK) return Fail(path, "is a device, not a file");
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(opened, &info)) return Fail(path, WinErrorText(GetLastError()));
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return Fail(path, "is a symbolic link; links are refused, not followed");
    if (((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder) return Fail(path, "changed while it was read");

    entry.IsFolder = folder;
    entry.WriteStamp = StampOf(info.ftLastWriteTime);
    entry.AccessDate = static_cast<uint16_t>(StampOf(info.ftLastAccessTime) >> 16);
    if (info.ftCreationTime.dwLowDateTime != 0 || info.ftCreationTime.dwHighDateTime != 0)
      entry.CreateStamp = StampOf(info.ftCreationTime, &entry.CreateFine);
    entry.Attr = static_cast<uint8_t>(info.dwFileAttributes & AttrKept);
    if (folder) return ReadFolder(wide, path, depth, entry);
    return ReadFile(opened, info, path, entry);
  }

  const std::string& Error() const { return error_; }

 private:
  bool Fail(const std::string& path, const std::string& reason) {
    error_ = path + ": " + reason;
    return false;
  }

  bool ReadFile(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info, const std::string& path, TSourceEntry& entry) {
    const uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size >= FileSizeLimit) return Fail(path, "is 2 GiB or more: too large for a floppy image");
    if (size > byteLimit_ - bytesRead_)
      return Fail(path, "does not fit: the files to add hold more than the image's " + std::to_string(byteLimit_) + " bytes of room");
    // One byte more than the size asks: a file that grew meanwhile shows it.
    entry.Data.resize(size + 1);
    size_t have = 0;
    while (have < entry.Data.size()) {
      DWORD got = 0;
      const DWORD want = static_cast<DWORD>(std::min<size_t>(entry.Data.size() - have, MaxPiece));
      if (!::ReadFile(file, entry.Data.data() + have, want, &got, nullptr)) return Fail(path, WinErrorText(GetLastError()));
      if (got == 0) break;
      have += got;
    }
    BY_HANDLE_FILE_INFORMATION after{};
    if (!GetFileInformationByHandle(file, &after)) return Fail(path, WinErrorText(GetLastError()));
    if (have != size || !SameVersion(info, after)) return Fail(path, "changed while it was read");
    entry.Data.resize(size);
    bytesRead_ += size;
    return true;
  }

  bool ReadFolder(const std::wstring& wide, const std::string& path, int depth, TSourceEntry& entry) {
    if (depth >= DepthLimit)
      return Fail(path, "lies " + std::to_string(DepthLimit) + " folders deep, deeper than a FAT path can reach");
    std::vector<std::pair<std::string, std::wstring>> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(JoinWide(wide, L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND) return Fail(path, WinErrorText(error));
    } else {
      do {
        const std::wstring child = found.cFileName;
        if (child == L"." || child == L"..") continue;
        names.emplace_back(WideToUtf8(child), child);
        if (names.size() > EntryLimit) {
          FindClose(search);
          return Fail(path, "holds more than " + std::to_string(EntryLimit) + " files and folders, more than a floppy holds");
        }
      } while (FindNextFileW(search, &found));
      const DWORD error = GetLastError();
      FindClose(search);
      if (error != ERROR_NO_MORE_FILES) return Fail(path, WinErrorText(error));
    }
    // Sorted: the same folder gives the same image whatever order the file system lists it in.
    std::sort(names.begin(), names.end());
    entry.Children.resize(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      entry.Children[i].Name = names[i].first;
      if (!Read(JoinWide(wide, names[i].second), path + "\\" + names[i].first, depth + 1, entry.Children[i])) return false;
    }
    return true;
  }

  uint64_t byteLimit_;
  TFileId avoid_;
  uint64_t bytesRead_ = 0;
  size_t entries_ = 0;
  std::string error_;
};

}  // namespace

bool ReadSource(const std::string& path, uint64_t byteLimit, const std::string& avoid, TSourceEntry& entry,
                std::string& error) {
  entry = TSourceEntry{};
  entry.Name = LastPart(path);
  TSourceReader reader(byteLimit, avoid.empty() ? TFileId{} : FileIdOf(avoid));
  std::string named = path;
  while (named.size() > 1 && IsSeparator(named.back()) && named[named.size() - 2] != ':') named.pop_back();
  if (reader.Read(LongWidePath(named), path, 0, entry)) return true;
  error = reader.Error();
  entry = TSourceEntry{};
  return false;
}

}  // namespace dravik
