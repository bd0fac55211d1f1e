// The drive back-end of this build (Linux): the block device of the letter, whatever platform
// family the session recorded, since Linux has that one mechanism.
#include "drive/DriveBackend.h"

#include "drive/BlockDeviceDrive.h"

namespace dravik {

std::unique_ptr<TDriveBackend> DefaultDriveBackend(uint32_t /*PlatformId*/) {
  return std::make_unique<TBlockDeviceDrive>();
}

std::unique_ptr<TDriveBackend> DeviceDriveBackend(const std::string& Path) {
  return std::make_unique<TBlockDeviceDrive>(Path);
}

}  // namespace dravik
