// A file replaced whole on Windows: a new file created beside it, then moved over it in one step
// (MoveFileExW), so that a reader finds the old version or the new one, never half of one.
#include "platform/FileReplace.h"
#include "platform/WidePath.h"

namespace dravik {

// No other process opens the file while it is written (no sharing), whatever its permissions.
THandle CreateBeside(const std::string& path, std::string& tempPath, int& error, TNewFileAccess) {
  DWORD lastError = ERROR_FILE_EXISTS;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    tempPath = path + ".new" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
    HANDLE file = CreateFileW(WidePath(tempPath).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return HandleToInt(file);
    lastError = GetLastError();
    if (lastError != ERROR_FILE_EXISTS && lastError != ERROR_ALREADY_EXISTS) break;
  }
  error = ErrnoFromWinError(lastError);
  return FailedHandle;
}

bool ReplaceWithNew(THandle handle, const std::string& tempPath, const std::string& path, int& error) {
  const std::wstring temp = WidePath(tempPath);
  if (::CloseHandle(IntToHandle(handle)) &&
      MoveFileExW(temp.c_str(), WidePath(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  error = ErrnoFromWinError(GetLastError());
  DeleteFileW(temp.c_str());
  return false;
}

void DiscardNew(THandle handle, const std::string& tempPath) {
  ::CloseHandle(IntToHandle(handle));
  DeleteFileW(WidePath(tempPath).c_str());
}

}  // namespace dravik
