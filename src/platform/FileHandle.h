// File handles of the session: POSIX descriptors opened close-on-exec and never 0, 1 or 2 (Windows
// handles in the Windows build), with positioned reads and writes that carry on over short transfers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dravik {

// A handle of 0 or less means "not open"; a failed open gives -1.
using THandle = int32_t;
constexpr THandle NoHandle = 0;
constexpr THandle FailedHandle = -1;

// Opens an image for reading. Only regular files and block devices are accepted, and a FIFO
// never blocks the caller. On failure returns FailedHandle and sets *error to an errno value.
THandle OpenForReading(const std::string& path, int* error);

// Creates path anew for reading and writing: an older file of that name gives way to a new one
// (removed first, or replaced by a new file moved over it), never written through a link and
// never reusing what stood there, which keeps its content under any other name. On failure
// returns FailedHandle and sets *error.
THandle CreateFresh(const std::string& path, int* error);

// Opens an existing regular file for reading and writing, keeping what it holds (for merging
// sectors into an image). On failure returns FailedHandle and sets *error.
THandle OpenForUpdate(const std::string& path, int* error);

// Opens the file as OpenForUpdate does, for a file that a folder once open to others may hold: never
// through a symbolic link (the link itself is refused), and only a file of the user's alone
// (IsSoleOwnFile). On failure returns FailedHandle and sets *error (ELOOP for a link, EPERM for a
// file not the user's alone).
THandle OpenOwnForUpdate(const std::string& path, int* error);

// Whether the open file is the user's alone: a regular file of the user's, known by no other name
// (on Windows: by no other name). A file found in a folder that others could once write to may
// have been planted there, or be another user's file under a second name.
bool IsSoleOwnFile(THandle handle);

// Makes the file at least size bytes long, the bytes added zeros; false when it cannot.
bool GrowTo(THandle handle, uint64_t size);

// Closes the handle when it is open and sets it to NoHandle; -1 and 0 are left unchanged.
void CloseHandle(THandle& handle);

// Size of the file behind the handle, or -1 when it cannot be found.
int64_t HandleSize(THandle handle);

// Moves the file position of the handle to offset (positioned reads and writes ignore it).
bool SetPosition(THandle handle, uint64_t offset);

// Reads up to length bytes at offset; returns how many arrived before the end of the file or an error.
size_t ReadAt(THandle handle, uint64_t offset, void* buffer, size_t length);

// Writes length bytes at offset; returns how many were written before an error.
size_t WriteAt(THandle handle, uint64_t offset, const void* buffer, size_t length);

// Writes length zero bytes at offset, as WriteAt would; at or beyond the end of the file it extends
// the file instead, which reads back as zeros without a page written. Returns how many were set.
size_t WriteZerosAt(THandle handle, uint64_t offset, uint64_t length);

// Hands out a descriptor of 3 or above for fd (closing fd when it had to move it), or -1.
int KeepAwayFromStandardStreams(int fd);

}  // namespace dravik
