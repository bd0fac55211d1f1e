// Extraction on Windows: wide paths, new unshared files, DOS times through SetFileTime and DOS
// attribute bits through SetFileAttributesW; folders entered without following links, held open.
#include <vector>

#include "fat/CopyChain.h"
#include "fat/ExtractName.h"
#include "platform/DosStamp.h"
#include "platform/GbkText.h"
#include "platform/WidePath.h"
#include "platform/WindowsName.h"
#include "session/FloppyImg.h"

namespace dravik {

namespace {
// The FAT attribute bits that Windows files carry as they are.
constexpr DWORD DosAttributeBits = AttrReadOnly | AttrHidden | AttrSystem | AttrArchive;

std::wstring WideName(const std::string& gbkName) { return Utf8ToWide(WindowsSafeName(GbkToUtf8(gbkName))); }

// One DOS stamp as a UTC file time; false for a stamp that is not a real local date and time.
bool StampToFileTime(uint32_t stamp, FILETIME& utc) {
  if (!IsRealDate(SplitDosStamp(stamp))) return false;
  FILETIME local{};
  return DosDateTimeToFileTime(static_cast<WORD>(stamp >> 16), static_cast<WORD>(stamp & 0xFFFF), &local) &&
         LocalFileTimeToFileTime(&local, &utc);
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
  return INVALID_HANDLE_VALUE;
}

// Removes what an earlier extraction (or anyone) left under a file's name: the file itself, even
// read-only, or the link planted there, never what a link leads to. A folder stays.
void RemoveOldFile(const std::wstring& path) {
  HANDLE old = CreateFileW(path.c_str(), DELETE | FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (old == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool folder = !GetFileInformationByHandle(old, &info) ||
                      ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                       !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT));
  if (!folder) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(old, FileBasicInfo, &basic, sizeof basic);
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    SetFileInformationByHandle(old, FileDispositionInfo, &dispose, sizeof dispose);
  }
  ::CloseHandle(old);
}

void SetDosAttributes(const std::wstring& path, uint16_t attr) {
  const DWORD bits = attr & DosAttributeBits;
  SetFileAttributesW(path.c_str(), bits != 0 ? bits : FILE_ATTRIBUTE_NORMAL);
}

struct TOpenFolder {
  HANDLE handle;
  std::wstring path;
  const TDirTreeNode* folder;
  const TDirTreeNode* next;  // the child to write next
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
  if (Node == nullptr || Folder.empty()) return;
  std::string folder = Folder;
  if (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  // Always the \\?\ form: names below may make the paths long, and it keeps names as given.
  const std::wstring top = LongWidePath(folder);
  CreateDirectoryW(top.c_str(), nullptr);
  HANDLE topHandle = OpenFolder(top, true);
  if (topHandle == INVALID_HANDLE_VALUE) return;

  auto writeFile = [&](const std::wstring& parent, const TDirTreeNode& node) {
    const std::wstring path = JoinWide(parent, WideName(node.Name));
    // Replaced, not written into: the new file must be a new one.
    RemoveOldFile(path);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    CopyChain(*this, node, HandleToInt(file));
    SetFileTimes(HandleToInt(file), node.CreateStamp, node.AccessStamp, node.WriteStamp);
    ::CloseHandle(file);
    // After the close, so that a read-only file has already been written.
    SetDosAttributes(path, node.Attr);
  };

  std::vector<TOpenFolder> open;
  auto enter = [&](const std::wstring& parent, const TDirTreeNode& node) {
    // The root writes into the chosen folder itself.
    if (node.Name.empty()) {
      open.push_back({INVALID_HANDLE_VALUE, parent, &node, node.FirstChild.get()});
      return;
    }
    const std::wstring path = JoinWide(parent, WideName(node.Name));
    CreateDirectoryW(path.c_str(), nullptr);
    HANDLE handle = OpenFolder(path, false);
    if (handle != INVALID_HANDLE_VALUE) open.push_back({handle, path, &node, node.FirstChild.get()});
  };

  if (IsSafeName(Node->Name)) {
    if (Node->IsFolder())
      enter(top, *Node);
    else
      writeFile(top, *Node);
  }
  while (!open.empty()) {
    TOpenFolder& current = open.back();
    const TDirTreeNode* child = current.next;
    if (child == nullptr) {
      // Writing into the folder changed its times: they are set once its contents are written.
      if (current.handle != INVALID_HANDLE_VALUE) {
        SetFileTimes(HandleToInt(current.handle), current.folder->CreateStamp, current.folder->AccessStamp,
                     current.folder->WriteStamp);
        SetDosAttributes(current.path, current.folder->Attr);
        ::CloseHandle(current.handle);
      }
      open.pop_back();
      continue;
    }
    current.next = child->NextSibling.get();
    const std::wstring parent = current.path;  // enter() may move the stack
    if (!IsSafeName(child->Name)) continue;
    if (child->IsFolder())
      enter(parent, *child);
    else
      writeFile(parent, *child);
  }
  ::CloseHandle(topHandle);
}

}  // namespace dravik
