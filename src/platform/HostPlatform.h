// The system the program runs on: its platform family as the session records it in PlatformId
// (0 Win32s, 1 Windows 95/98, 2 the NT family and every system that is not Windows); its file names.
#pragma once

#include <cstdint>

namespace dravik {

// The family the system reports; 0 when it does not answer.
uint32_t HostPlatformId();

// Whether file names here follow the rules of Windows (characters and device names it refuses,
// 255 UTF-16 units to a name) rather than those of Linux (any byte but "/" and NUL, 255 bytes).
bool HostHasWindowsNames();

}  // namespace dravik
