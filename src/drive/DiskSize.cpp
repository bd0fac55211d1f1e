// What the disk reader and writer learn from the boot sector in their first chunk: the number of
// sectors to move and the number of chunks, the size of each chunk, and where the first FAT lies.
#include "drive/DiskSize.h"

#include <algorithm>

#include "drive/DriveBackend.h"

namespace dravik {

namespace {
constexpr uint8_t MediaFixedDisk144 = 0xF0;
}

uint16_t LearnDiskSize(TBootParams& boot, uint16_t chunkCount) {
  if (boot.MediaDescriptor != MediaFixedDisk144) {
    boot.SectorCount = DefaultSectorCount;
    return chunkCount;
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
