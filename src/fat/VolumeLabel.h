// The volume label as DOS and Windows show it: the label entry of the root directory, else the
// label field of the boot sector (its "NO NAME" placeholder meaning none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "session/BootParams.h"

namespace dravik {

// The label in UTF-8, trailing blanks cut; empty when the volume has none. root holds rootBytes of
// the root directory (as many as the image gives).
std::string VolumeLabelOf(const TBootParams& boot, const uint8_t* root, size_t rootBytes);

}  // namespace dravik
