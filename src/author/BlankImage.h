// A blank, formatted image: boot sector with the format's parameters and a boot code that says
// the disk is not a system disk, both FATs, an empty root holding the volume label.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "author/DiskFormats.h"

namespace dravik {

// The bytes of a blank image of the format. labelGbk is the volume label (at most 11 GBK bytes,
// already checked with CheckVolumeLabel; empty for none: the boot sector then says "NO NAME").
std::vector<uint8_t> MakeBlankImage(const TDiskFormat& format, const std::string& labelGbk, uint32_t serial);

// A volume serial as FORMAT makes it: from the time and a random source.
uint32_t NewVolumeSerial();

}  // namespace dravik
