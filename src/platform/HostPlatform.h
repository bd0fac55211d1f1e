// The platform family the program runs on, as the session records it in PlatformId:
// 0 Win32s, 1 the Windows 95/98 family, 2 the NT family (and every system that is not Windows).
#pragma once

#include <cstdint>

namespace dravik {

// The family the system reports; 0 when it does not answer.
uint32_t HostPlatformId();

}  // namespace dravik
