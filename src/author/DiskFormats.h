// The standard PC floppy formats, 160 KB to 2.88 MB and the 21-sector 1.68 MB distribution format:
// each size's boot parameters as DOS FORMAT writes them.
#pragma once

#include <cstdint>
#include <span>

#include "session/BootParams.h"

namespace dravik {

struct TDiskFormat {
  uint16_t SizeKb;    // 160, 180, 320, 360, 720, 1200, 1440, 1680, 2880
  TBootParams Boot;   // serial 0 and label blank, filled in when an image is made; type "FAT12   "
};

// Every format, smallest first.
std::span<const TDiskFormat> DiskFormats();

// The format of a size in KB, or nullptr.
const TDiskFormat* FindDiskFormat(uint16_t sizeKb);

}  // namespace dravik
