// The image file of a change as Windows sees it: what a path names without following a reparse
// point, and a new file put on the medium before it takes a name (permissions follow the folder).
#include "platform/ImageFileAccess.h"
#include "platform/WidePath.h"

namespace dravik {

TPathKind PathKindOf(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? TPathKind::Missing : TPathKind::Unknown;
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return TPathKind::SymbolicLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return TPathKind::Folder;
  return attributes & FILE_ATTRIBUTE_DEVICE ? TPathKind::Other : TPathKind::RegularFile;
}

// The read-only attribute, asked of the open file: where the open for writing was let through
// anyway (an administrator's, or a file system that does not enforce it), the user's choice holds.
bool IsWriteProtected(THandle file) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(IntToHandle(file), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool KeepModeAndFlush(THandle /*original*/, THandle fresh, int& error) {
  // The original was opened for writing: it is not read-only, and a new file is not either.
  return FlushToMedium(fresh, error);
}

bool FlushToMedium(THandle fresh, int& error) {
  if (FlushFileBuffers(IntToHandle(fresh))) return true;
  error = ErrnoFromWinError(GetLastError());
  return false;
}

bool PlaceNew(THandle handle, const std::string& tempPath, const std::string& path, int& error) {
  const std::wstring temp = WidePath(tempPath);
  if (::CloseHandle(IntToHandle(handle)) && MoveFileExW(temp.c_str(), WidePath(path).c_str(), MOVEFILE_WRITE_THROUGH))
    return true;
  error = ErrnoFromWinError(GetLastError());
  DeleteFileW(temp.c_str());
  return false;
}

}  // namespace dravik
