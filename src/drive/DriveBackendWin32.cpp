// The drive back-ends of the Windows build: the raw device on the NT family, VWIN32 on the
// 95/98 family, chosen by the PlatformId that GetVersionExA gave the session.
#include <cstdlib>

#include "drive/DriveBackend.h"
#include "drive/WindowsDrive.h"
#include "session/FloppyImg.h"

namespace dravik {

std::string SystemDrivePath(char Drive) { return std::string("\\\\.\\") + Drive + ":"; }

std::unique_ptr<TDriveBackend> DefaultDriveBackend(uint32_t PlatformId) {
  if (PlatformId == PlatformNT) return std::make_unique<TRawDeviceDrive>();
  return std::make_unique<TVwin32Drive>();
}

std::unique_ptr<TDriveBackend> DeviceDriveBackend(const std::string& Path) {
  return std::make_unique<TRawDeviceDrive>(Path);
}

}  // namespace dravik
