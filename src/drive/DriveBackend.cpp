// The drive back-end of this build for a platform family.
#include "drive/DriveBackend.h"

#include "session/FloppyImg.h"

#ifdef _WIN32
#include "drive/WindowsDrive.h"
#else
#include "drive/BlockDeviceDrive.h"
#endif

namespace dravik {

std::unique_ptr<TDriveBackend> DefaultDriveBackend(uint32_t PlatformId) {
#ifdef _WIN32
  if (PlatformId == PlatformNT) return std::make_unique<TRawDeviceDrive>();
  return std::make_unique<TVwin32Drive>();
#else
  // Linux has one mechanism, the block device, whatever family the session recorded.
  (void)PlatformId;
  return std::make_unique<TBlockDeviceDrive>();
#endif
}

}  // namespace dravik
