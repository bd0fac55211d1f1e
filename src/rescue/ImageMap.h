// The map beside an image read for the image's size, with the one leniency a read leaves: a map
// of a smaller medium whose boot sector could not be read.
#pragma once

#include <cstdint>
#include <string>

#include "rescue/SectorState.h"

namespace dravik {

// Reads the map of an image of `sectors` sectors; on failure sets error. A map may describe fewer
// sectors than the image when its sector 0 is not good: a read of a smaller medium whose boot
// sector it could not read gave the image the default size, and the map keeps the medium's.
bool ReadImageMap(const std::string& mapPath, uint64_t sectors, SectorStates& states, std::string& error);

}  // namespace dravik
