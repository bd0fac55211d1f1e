// Windows only: UTF-8 paths of the core as the wide paths of the system calls (long ones in the
// "\\?\" form), and the system's error codes as the errno values the core reports.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace dravik {

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// The wide path for CreateFileW and its kin. "/" becomes "\"; a path too long for the classic
// limit is made absolute and given the \\?\ prefix (\\?\UNC\ for a share).
std::wstring WidePath(const std::string& utf8Path);

// The absolute \\?\ form of a path, whatever its length.
std::wstring LongWidePath(const std::string& utf8Path);

// Joins a folder and one name with "\".
std::wstring JoinWide(const std::wstring& folder, const std::wstring& name);

// The errno value nearest to a Windows error code, so that messages read alike on both systems.
int ErrnoFromWinError(DWORD error);

// The reason for a Windows error code in the words of the errno value nearest to it.
std::string WinErrorText(DWORD error);

// A Windows handle kept in the core's 32-bit handle type: kernel handles fit in 32 bits
// (the same rule that lets 32-bit and 64-bit processes share them).
inline int32_t HandleToInt(HANDLE handle) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(handle)); }
inline HANDLE IntToHandle(int32_t handle) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)); }

}  // namespace dravik
