// The device path of a drive letter: what the environment names for it, else the system's own
// name of the drive. Tests and users point a letter at an image file or a loop device this way.
#include <cstdlib>
#include <string>

#include "drive/DriveBackend.h"

namespace dravik {

std::string DrivePath(char Drive) {
  const bool first = Drive == 'A' || Drive == 'a';
  const bool second = Drive == 'B' || Drive == 'b';
  if (!first && !second) return {};
  const char* configured = std::getenv(second ? "DRAVIK_DRIVE_B" : "DRAVIK_DRIVE_A");
  if (configured != nullptr && configured[0] != '\0') return configured;
  return SystemDrivePath(Drive);
}

}  // namespace dravik
