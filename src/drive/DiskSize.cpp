// What the disk reader and writer learn from the boot sector in their first chunk: the number of
// sectors to move and the number of chunks, the size of each chunk, and where the first FAT lies.
#include "drive/DiskSize.h"

#include <algorithm>

#include "author/DiskFormats.h"
#include "drive/DriveBackend.h"

namespace dravik {

namespace {
constexpr uint8_t MediaFixedDisk144 = 0xF0;

// The sector count of the standard format that the boot parameters name by media byte and size.
uint16_t StandardFormatSectors(const TBootParams& boot) {
  for (const TDiskFormat& format : DiskFormats())
    if (format.Boot.MediaDescriptor == boot.MediaDescriptor && format.Boot.TotalSectors == boot.TotalSectors &&
        format.Boot.SectorsPerTrack == boot.SectorsPerTrack && format.Boot.Heads == boot.Heads)
      return format.Boot.TotalSectors;
  return 0;
}

}  // namespace

uint16_t LearnDiskSize(TBootParams& boot, uint16_t chunkCount) {
  if (boot.MediaDescriptor != MediaFixedDisk144) {
    // A 720 KB or 360 KB disk is as long as its format, not a 1.44 MB image padded with zeros
    // that no loader would take; a boot sector that names no standard format keeps 1.44 MB.
    const uint16_t standard = StandardFormatSectors(boot);
    if (standard == 0) {
      boot.SectorCount = DefaultSectorCount;
      return chunkCount;
    }
    boot.SectorCount = standard;
    return static_cast<uint16_t>((standard + (ChunkSectors - 1)) / ChunkSectors);
  }
  if (boot.TotalSectors != 0) boot.SectorCount = boot.TotalSectors;
  return static_cast<uint16_t>((boot.SectorCount + (ChunkSectors - 1)) / ChunkSectors);
}

uint16_t SectorsInChunk(const TBootParams& boot, uint16_t index, uint16_t count) {
  if (index + 1 != count) return ChunkSectors;
  return static_cast<uint16_t>(static_cast<uint16_t>(boot.SectorCount) - index * ChunkSectors);
}

uint32_t SectorsToMove(const TBootParams& boot, uint16_t count) {
  if (count == 0) return 0;
  const uint16_t last = std::min<uint16_t>(SectorsInChunk(boot, count - 1, count), ChunkSectors);
  return static_cast<uint32_t>(count - 1) * ChunkSectors + last;
}

bool InFirstFatCopy(const TBootParams& boot, uint32_t s) {
  const uint8_t first = static_cast<uint8_t>(boot.ReservedSectors);
  const uint8_t last = static_cast<uint8_t>(boot.ReservedSectors + boot.SectorsPerFat - 1);
  return s <= 255 && first <= s && s <= last;
}

}  // namespace dravik
