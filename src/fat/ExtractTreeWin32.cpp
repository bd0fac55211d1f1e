// Extraction on Windows: wide paths, new unshared files, DOS times through SetFileTime and DOS
// attribute bits through SetFileAttributesW; folders entered without following links and held
// open without delete sharing, so that none can be moved away; the walk itself is ExtractInto's.
#include <optional>
#include <vector>

#include "fat/ExtractWalk.h"
#include "platform/DosStamp.h"
#include "platform/WidePath.h"
#include "session/FloppyImg.h"

namespace dravik {

namespace {
// The FAT attribute bits that Windows files carry as they are.
constexpr DWORD DosAttributeBits = AttrReadOnly | AttrHidden | AttrSystem | AttrArchive;

// One DOS stamp as a UTC file time; false for a stamp that is not a real local date and time.
// The zone's offset is the one in force on the stamp's own date (summer or winter time then), as
// the C library's mktime takes it, not the offset of today.
bool StampToFileTime(uint32_t stamp, FILETIME& utc) {
  const TDateParts parts = SplitDosStamp(stamp);
  if (!IsRealDate(parts)) return false;
  SYSTEMTIME local{};
  local.wYear = parts.Year;
  local.wMonth = parts.Month;
  local.wDay = parts.Day;
  local.wHour = parts.Hour;
  local.wMinute = parts.Minute;
  local.wSecond = parts.Second;
  SYSTEMTIME system{};
  return TzSpecificLocalTimeToSystemTime(nullptr, &local, &system) && SystemTimeToFileTime(&system, &utc);
}

// Opens a folder for setting its times. The user's chosen folder may be a link; a folder below
// it must be a real one, or what is written there could land anywhere. Without delete sharing
// nobody can rename or replace the folder while it is open.
HANDLE OpenFolder(const std::wstring& path, bool followLinks) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE folder = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return folder;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool real = GetFileInformationByHandle(folder, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    (followLinks || !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT));
  if (real) return folder;
  ::CloseHandle(folder);
  SetLastError(ERROR_DIRECTORY);
  return INVALID_HANDLE_VALUE;
}

// The path under which the system found what a handle holds, resolved through every link; empty
// where the file system cannot tell.
std::wstring FinalPathOf(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length);
  }
  return {};
}

// Whether what a handle holds is the entry `name` of the folder whose resolved path is given, and
// not something reached through it: a file system link that Windows does not flag as one (Wine
// shows the host's symbolic links as the files they lead to), or another file whose short name
// is `name`. Where either path cannot be found, the attributes alone decide.
bool IsEntryOf(HANDLE handle, const std::wstring& folderFinal, const std::wstring& name) {
  const std::wstring final = FinalPathOf(handle);
  if (final.empty() || folderFinal.empty()) return true;
  const std::wstring expected = JoinWide(folderFinal, name);
  return CompareStringOrdinal(final.data(), static_cast<int>(final.size()), expected.data(),
                              static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
}

// Removes what an earlier extraction (or anyone) left under a file's name in a folder: the file
// itself, even read-only, or the link planted there, never what a link leads to. A folder stays,
// and so does what cannot be told apart from what it leads to; false then, as the name is taken.
bool RemoveOldFile(const std::wstring& folderFinal, const std::wstring& folder, const std::wstring& name) {
  HANDLE old = CreateFileW(JoinWide(folder, name).c_str(), DELETE | FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (old == INVALID_HANDLE_VALUE) return true;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool folderThere = !GetFileInformationByHandle(old, &info) ||
                           ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                            !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT));
  const bool removable =
      !folderThere && ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || IsEntryOf(old, folderFinal, name));
  if (removable) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(old, FileBasicInfo, &basic, sizeof basic);
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    SetFileInformationByHandle(old, FileDispositionInfo, &dispose, sizeof dispose);
  }
  ::CloseHandle(old);
  return removable || folderThere;
}

void SetDosAttributes(const std::wstring& path, uint16_t attr) {
  const DWORD bits = attr & DosAttributeBits;
  SetFileAttributesW(path.c_str(), bits != 0 ? bits : FILE_ATTRIBUTE_NORMAL);
}

// The system calls of an extraction: the paths of the folders being written into, from the
// chosen folder down, each held open.
class TWin32Target : public TExtractTarget {
 public:
  TWin32Target(const TFloppyImg& image, HANDLE top, const std::wstring& topPath) : image_(image) {
    folders_.push_back({top, topPath, FinalPathOf(top)});
  }
  ~TWin32Target() override {
    for (size_t i = 1; i < folders_.size(); ++i) ::CloseHandle(folders_[i].handle);
  }
  TWin32Target(const TWin32Target&) = delete;
  TWin32Target& operator=(const TWin32Target&) = delete;

  TFileId Existing(const std::string& name) override {
    // Attributes only: never refused for sharing, so the image held open unshared is seen too.
    HANDLE file = CreateFileW(PathOf(name).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    const TFileId id = FileIdOf(HandleToInt(file));
    ::CloseHandle(file);
    return id;
  }

  THandle NewFile(const std::string& name, int& error) override {
    // Replaced, not written into: the new file must be a new one.
    const std::wstring path = PathOf(name);
    if (!RemoveOldFile(folders_.back().finalPath, folders_.back().path, Utf8ToWide(name))) {
      error = EEXIST;
      return FailedHandle;
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return HandleToInt(file);
    error = ErrnoFromWinError(GetLastError());
    return FailedHandle;
  }

  void FinishFile(THandle file, const std::string& name, const TDirTreeNode& node) override {
    image_.SetFileTimes(file, node.CreateStamp, node.AccessStamp, node.WriteStamp);
    ::CloseHandle(IntToHandle(file));
    // After the close, so that a read-only file has already been written.
    SetDosAttributes(PathOf(name), node.Attr);
  }

  void DiscardFile(THandle file, const std::string& name) override {
    ::CloseHandle(IntToHandle(file));
    DeleteFileW(PathOf(name).c_str());
  }

  bool EnterFolder(const std::string& name, int& error) override {
    const std::wstring path = PathOf(name);
    CreateDirectoryW(path.c_str(), nullptr);
    HANDLE handle = OpenFolder(path, false);
    if (handle == INVALID_HANDLE_VALUE) {
      error = ErrnoFromWinError(GetLastError());
      return false;
    }
    if (!IsEntryOf(handle, folders_.back().finalPath, Utf8ToWide(name))) {
      ::CloseHandle(handle);
      error = ENOTDIR;
      return false;
    }
    folders_.push_back({handle, path, FinalPathOf(handle)});
    return true;
  }

  TFileId CurrentFolder(int&) override { return FileIdOf(HandleToInt(folders_.back().handle)); }

  void LeaveFolder(const TDirTreeNode& folder) override {
    // Writing into the folder changed its times: they are set once its contents are written.
    const TFolder& current = folders_.back();
    image_.SetFileTimes(HandleToInt(current.handle), folder.CreateStamp, folder.AccessStamp, folder.WriteStamp);
    SetDosAttributes(current.path, folder.Attr);
    ::CloseHandle(current.handle);
    folders_.pop_back();
  }

 private:
  struct TFolder {
    HANDLE handle;
    std::wstring path;
    std::wstring finalPath;  // resolved, for telling the entries of the folder from links
  };
  std::wstring PathOf(const std::string& name) const { return JoinWide(folders_.back().path, Utf8ToWide(name)); }

  const TFloppyImg& image_;
  std::vector<TFolder> folders_;
};
}  // namespace

bool TFloppyImg::SetFileTimes(int File, uint32_t CreateStamp, uint32_t AccessStamp, uint32_t WriteStamp) const {
  // A stamp that is not a real date leaves its own time alone, not the others: DOS left creation
  // and access dates 0, and such a file must still get its write time.
  FILETIME created{}, written{}, accessed{};
  const bool createSet = StampToFileTime(CreateStamp, created);
  const bool writeSet = StampToFileTime(WriteStamp, written);
  const bool accessSet = StampToFileTime(AccessStamp, accessed);
  const bool timesSet = SetFileTime(IntToHandle(File), createSet ? &created : nullptr, accessSet ? &accessed : nullptr,
                                    writeSet ? &written : nullptr);
  return createSet && accessSet && writeSet && timesSet;
}

void TFloppyImg::ExtractTree(const TDirTreeNode* Node, const std::string& Folder) {
  LastExtract = {};
  ExtractToFolder(*this, Node, Folder, ForEachFilePiece, LastExtract);
}

void ExtractToFolder(const TFloppyImg& image, const TDirTreeNode* Node, const std::string& Folder,
                     const TFilePieces& pieces, TExtractReport& report) {
  if (Node == nullptr || Folder.empty()) return;
  std::string folder = Folder;
  if (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  // Always the \\?\ form: names below may make the paths long, and it keeps names as given.
  const std::wstring top = LongWidePath(folder);
  const bool created = CreateDirectoryW(top.c_str(), nullptr);
  const DWORD createError = created ? ERROR_SUCCESS : GetLastError();
  HANDLE topHandle = OpenFolder(top, true);
  if (topHandle == INVALID_HANDLE_VALUE) {
    const bool existed = createError == ERROR_SUCCESS || createError == ERROR_ALREADY_EXISTS;
    report.FolderError = ErrnoFromWinError(existed ? GetLastError() : createError);
    return;
  }

  ULARGE_INTEGER available{}, total{};
  std::optional<uint64_t> freeBytes;
  // A file system that gives no sizes at all cannot be judged, only tried.
  if (GetDiskFreeSpaceExW(JoinWide(top, L"").c_str(), &available, &total, nullptr) && total.QuadPart > 0)
    freeBytes = available.QuadPart;
  if (!ExtractFits(image, *Node, freeBytes, report, pieces)) {
    ::CloseHandle(topHandle);
    if (created) RemoveDirectoryW(top.c_str());
    return;
  }
  {
    TWin32Target target(image, topHandle, top);
    ExtractInto(image, *Node, target, report, pieces);
  }
  ::CloseHandle(topHandle);
}

}  // namespace dravik
