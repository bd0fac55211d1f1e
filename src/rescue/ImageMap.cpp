// The map beside an image read for the image's size, with the one leniency a read leaves: a map
// of a smaller medium whose boot sector could not be read.
#include "rescue/ImageMap.h"

#include "rescue/DamageReport.h"
#include "rescue/Mapfile.h"

namespace dravik {

bool ReadImageMap(const std::string& mapPath, uint64_t sectors, SectorStates& states, std::string& error) {
  if (sectors > UINT32_MAX) {
    error = mapPath + ": the image is too large for a sector map";
    return false;
  }
  if (ReadMapfile(mapPath, static_cast<uint32_t>(sectors), states, error)) return true;
  SectorStates medium;
  std::string ignored;
  if (ReadMapfile(mapPath, 0, medium, ignored) && !medium.empty() && medium.size() < sectors &&
      !IsSoundState(medium[0])) {
    states = std::move(medium);
    return true;
  }
  return false;
}

}  // namespace dravik
