// File handles of the session on Windows: CreateFileW handles kept in the 32-bit handle type,
// opened with the sharing the program has always used, with positioned reads and writes.
#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/FileHandle.h"
#include "platform/FileReplace.h"
#include "platform/WidePath.h"

namespace dravik {

namespace {
// One ReadFile or WriteFile moves at most this much; larger requests go in pieces.
constexpr DWORD MaxPiece = 1u << 30;

OVERLAPPED At(uint64_t offset) {
  OVERLAPPED place{};
  place.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  place.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return place;
}

// Whether another handle holds the file at path without letting it be deleted or replaced.
bool InUse(const std::string& path) {
  HANDLE file = CreateFileW(WidePath(path).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    ::CloseHandle(file);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

THandle Failed(int* error, int value) {
  *error = value;
  return FailedHandle;
}
}  // namespace

int KeepAwayFromStandardStreams(int fd) { return fd; }

THandle OpenForReading(const std::string& path, int* error) {
  const std::wstring wide = WidePath(path);
  // No sharing: while the image is open nobody writes it, and no second name of it (another
  // spelling, a hard link) can be opened for writing, by this program or another.
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return Failed(error, folder ? EISDIR : ErrnoFromWinError(code));
  }
  // Pipes, consoles and character devices are no images (and a pipe could block the reader).
  if (GetFileType(file) != FILE_TYPE_DISK) {
    ::CloseHandle(file);
    return Failed(error, EINVAL);
  }
  *error = 0;
  return HandleToInt(file);
}

bool IsSoleOwnFile(THandle handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return handle > 0 && GetFileInformationByHandle(IntToHandle(handle), &info) && info.nNumberOfLinks == 1 &&
         (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

THandle CreateFresh(const std::string& path, int* error) {
  // A new file under a name of its own, moved over the old name in one step: what stood there (a
  // file known by other names too, a link) is never opened, let alone emptied or written into.
  std::string tempPath;
  THandle made = CreateBeside(path, tempPath, *error, TNewFileAccess::Usual);
  if (made == FailedHandle) return FailedHandle;
  BY_HANDLE_FILE_INFORMATION madeInfo{};
  if (!GetFileInformationByHandle(IntToHandle(made), &madeInfo)) {
    const DWORD code = GetLastError();
    DiscardNew(made, tempPath);
    return Failed(error, ErrnoFromWinError(code));
  }
  if (!ReplaceWithNew(made, tempPath, path, *error)) {
    // A file held open without delete sharing (the open image, under any of its names) cannot
    // be replaced; Windows says "access denied" then, which is no question of permissions.
    if (*error == EACCES && InUse(path)) *error = EBUSY;
    return FailedHandle;
  }
  // Opened again without sharing; it must still be the file made above, and nothing else's.
  HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failed(error, ErrnoFromWinError(GetLastError()));
  BY_HANDLE_FILE_INFORMATION info{};
  const bool same = GetFileInformationByHandle(file, &info) &&
                    info.dwVolumeSerialNumber == madeInfo.dwVolumeSerialNumber &&
                    info.nFileIndexHigh == madeInfo.nFileIndexHigh && info.nFileIndexLow == madeInfo.nFileIndexLow &&
                    info.nNumberOfLinks == 1 &&
                    (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
  if (!same) {
    ::CloseHandle(file);
    return Failed(error, EEXIST);
  }
  *error = 0;
  return HandleToInt(file);
}

THandle OpenForUpdate(const std::string& path, int* error) {
  const std::wstring wide = WidePath(path);
  // No sharing, as for reading: nobody else writes the image while sectors are merged into it.
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return Failed(error, folder ? EISDIR : ErrnoFromWinError(code));
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    ::CloseHandle(file);
    return Failed(error, EINVAL);
  }
  *error = 0;
  return HandleToInt(file);
}

THandle OpenOwnForUpdate(const std::string& path, int* error) {
  // The reparse point itself is opened, not what it leads to, and then refused as not a plain file.
  HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failed(error, ErrnoFromWinError(GetLastError()));
  BY_HANDLE_FILE_INFORMATION info{};
  const bool link = GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  if (link || GetFileType(file) != FILE_TYPE_DISK || !IsSoleOwnFile(HandleToInt(file))) {
    ::CloseHandle(file);
    return Failed(error, link ? ELOOP : EPERM);
  }
  *error = 0;
  return HandleToInt(file);
}

bool GrowTo(THandle handle, uint64_t size) {
  if (static_cast<uint64_t>(HandleSize(handle)) >= size) return true;
  // Windows reads the bytes between the old end and the new one as zeros.
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return SetFileInformationByHandle(IntToHandle(handle), FileEndOfFileInfo, &end, sizeof end);
}

void CloseHandle(THandle& handle) {
  if (handle > 0) {
    ::CloseHandle(IntToHandle(handle));
    handle = NoHandle;
  }
}

int64_t HandleSize(THandle handle) {
  LARGE_INTEGER size{};
  if (handle <= 0 || !GetFileSizeEx(IntToHandle(handle), &size)) return -1;
  return static_cast<int64_t>(size.QuadPart);
}

bool SetPosition(THandle handle, uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  return handle > 0 && SetFilePointerEx(IntToHandle(handle), to, nullptr, FILE_BEGIN);
}

size_t ReadAt(THandle handle, uint64_t offset, void* buffer, size_t length) {
  if (handle <= 0 || offset > static_cast<uint64_t>(INT64_MAX)) return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < length) {
    OVERLAPPED place = At(offset + done);
    DWORD got = 0;
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(length - done, MaxPiece));
    if (!ReadFile(IntToHandle(handle), out + done, piece, &got, &place) || got == 0) break;
    done += got;
  }
  return done;
}

size_t WriteAt(THandle handle, uint64_t offset, const void* buffer, size_t length) {
  if (handle <= 0 || offset > static_cast<uint64_t>(INT64_MAX)) return 0;
  const auto* in = static_cast<const unsigned char*>(buffer);
  size_t done = 0;
  while (done < length) {
    OVERLAPPED place = At(offset + done);
    DWORD put = 0;
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(length - done, MaxPiece));
    if (!WriteFile(IntToHandle(handle), in + done, piece, &put, &place) || put == 0) {
      // The caller tells why, as it does with the POSIX build's errno (a full disk, most often).
      errno = put == 0 && GetLastError() == ERROR_SUCCESS ? ENOSPC : ErrnoFromWinError(GetLastError());
      break;
    }
    done += put;
  }
  return done;
}

}  // namespace dravik
