// The names of the archive formats and the geometries a PC floppy can have, shared by their readers.
#include "formats/ArchiveImage.h"

#include "author/DiskFormats.h"

namespace dravik {

const char* ArchiveFormatName(TArchiveFormat format) {
  switch (format) {
    case TArchiveFormat::Imd: return "ImageDisk";
    case TArchiveFormat::Td0: return "Teledisk";
    case TArchiveFormat::Cqm: return "CopyQM";
    case TArchiveFormat::None: break;
  }
  return "raw";
}

bool IsPcFloppyGeometry(uint32_t cylinders, uint32_t heads, uint32_t sectorsPerTrack) {
  for (const TDiskFormat& format : DiskFormats()) {
    const uint32_t perCylinder = static_cast<uint32_t>(format.Boot.SectorsPerTrack) * format.Boot.Heads;
    // The formats keep their size in the 16-bit count, as DOS writes them, the 32-bit one left 0.
    const uint32_t total = format.Boot.TotalSectors != 0 ? format.Boot.TotalSectors : format.Boot.SectorCount;
    if (format.Boot.SectorsPerTrack == sectorsPerTrack && format.Boot.Heads == heads &&
        static_cast<uint64_t>(cylinders) * perCylinder == total)
      return true;
  }
  return false;
}

}  // namespace dravik
