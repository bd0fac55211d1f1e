// The platform family the program runs on, as Windows reports it through GetVersionExA
// (the structure of 148 bytes that every family knows).
#include <windows.h>

#include "platform/HostPlatform.h"

namespace dravik {

uint32_t HostPlatformId() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  static_assert(sizeof(OSVERSIONINFOA) == 148, "the version structure the 95/98 family knows");
  if (!GetVersionExA(&version)) return 0;
  return version.dwPlatformId;
}

bool HostHasWindowsNames() { return true; }

}  // namespace dravik
