// A FAT12 volume held in memory for a change: the image's bytes and the layout its boot sector
// gives, with the FAT entries (both copies written alike) and clusters read and written in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "session/BootParams.h"

namespace dravik {

struct TVolume {
  std::vector<uint8_t> Bytes;  // the whole raw image
  TBootParams Boot{};
  uint32_t FatOffset = 0;       // byte offset of the first FAT copy
  uint32_t RootOffset = 0;      // of the root directory
  uint32_t DataOffset = 0;      // of cluster 2
  uint32_t ClusterBytes = 0;
  uint16_t ClusterCount = 0;    // data clusters: numbers 2 .. ClusterCount + 1
};

// Reads the layout from the boot sector of bytes. An error text when the boot parameters do not
// describe a FAT12 volume that fits in the bytes (the volume is then unusable).
std::string OpenVolume(std::vector<uint8_t> bytes, TVolume& volume);

// The damage a change must not build on: FAT copies that differ, chains that cross or loop or
// leave the volume, folders that cannot be read. Empty when none; else one line naming the first.
std::string FindVolumeDamage(const TVolume& volume);

// Entries of the first FAT copy; SetFatEntry writes every copy.
uint16_t FatEntry(const TVolume& volume, uint16_t cluster);
void SetFatEntry(TVolume& volume, uint16_t cluster, uint16_t value);

// Free clusters (FAT entry 0) of the volume.
uint32_t FreeClusterCount(const TVolume& volume);

}  // namespace dravik
