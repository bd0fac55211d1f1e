// The platform family the program runs on, as the session records it in PlatformId:
// 0 Win32s, 1 the Windows 95/98 family, 2 the NT family (and every system that is not Windows).
#include "platform/HostPlatform.h"

namespace dravik {

// A raw block device is what the NT family offers: its mechanism is the one to use here.
uint32_t HostPlatformId() { return 2; }

bool HostHasWindowsNames() { return false; }

}  // namespace dravik
