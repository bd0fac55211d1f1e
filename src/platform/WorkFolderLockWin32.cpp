// The working folder's read lock on Windows: LockFileEx on a lock file in the working folder,
// released by the system when the handle closes or the process ends.
#include <cerrno>

#include "platform/WidePath.h"
#include "platform/WorkFolderLock.h"

namespace dravik {

THandle LockWorkFolder(const std::string& Folder, bool Wait, int* error) {
  HANDLE file = CreateFileW(WidePath(Folder + "/read.lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = ErrnoFromWinError(GetLastError());
    return FailedHandle;
  }
  OVERLAPPED whole{};
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (Wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (!LockFileEx(file, flags, 0, 1, 0, &whole)) {
    const DWORD code = GetLastError();
    ::CloseHandle(file);
    *error = code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING ? EWOULDBLOCK : ErrnoFromWinError(code);
    return FailedHandle;
  }
  *error = 0;
  return HandleToInt(file);
}

}  // namespace dravik
