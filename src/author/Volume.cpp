// A FAT12 volume held in memory for a change: the layout its boot sector gives, checked against
// the bytes, and the FAT entries read from the first copy and written to every copy.
#include "author/Volume.h"

#include <bit>

#include "fat/DirEntry.h"
#include "fat/FatChain.h"

namespace dravik {

namespace {
// FAT12 numbers its data clusters below 4085; a volume with more is FAT16.
constexpr uint32_t Fat12ClusterLimit = 4085;
}  // namespace

// Checks the boot parameters in order and derives the layout from them. The volume is assigned
// only after every check passes, so a refused image leaves it as it was. The layout is the
// reserved sectors, then FatCount FAT copies, then the root directory, then the data clusters.
std::string OpenVolume(std::vector<uint8_t> bytes, TVolume& volume) {
  if (bytes.size() < SectorBytes) return "too small for a boot sector";
  TBootParams boot{};
  CopyBootParams(boot, bytes.data());
  if (boot.BytesPerSector != SectorBytes)
    return "sectors of " + std::to_string(boot.BytesPerSector) + " bytes, not 512";
  if (boot.SectorsPerCluster == 0 || !std::has_single_bit(boot.SectorsPerCluster))
    return "sectors per cluster (" + std::to_string(boot.SectorsPerCluster) + ") not a power of two";
  if (boot.ReservedSectors == 0) return "no reserved sector for the boot sector";
  if (boot.FatCount < 1 || boot.FatCount > 2) return std::to_string(boot.FatCount) + " FAT copies, not 1 or 2";
  if (boot.RootEntries == 0) return "no root directory entries";
  // Whole sectors, as the session's reader lays the volume out.
  if ((boot.RootEntries * DirEntrySize) % SectorBytes != 0)
    return "a root directory of " + std::to_string(boot.RootEntries) + " entries does not fill whole sectors";
  if (boot.SectorsPerFat == 0) return "FAT of no sectors";

  // The first count is used when it is nonzero, else the second.
  const uint64_t totalSectors = boot.TotalSectors != 0 ? boot.TotalSectors : boot.SectorCount;
  const uint64_t fatOffset = static_cast<uint64_t>(boot.ReservedSectors) * SectorBytes;
  const uint64_t fatBytes = static_cast<uint64_t>(boot.SectorsPerFat) * SectorBytes;
  // For example, 1 reserved sector, 2 FATs of 9 sectors, 224 root entries and 2880 sectors put the
  // FAT at 512, the root at 9728 and the data at 16896; with one sector per cluster that gives
  // (1474560 - 16896) / 512 = 2847 clusters.
  const uint64_t rootOffset = fatOffset + boot.FatCount * fatBytes;
  const uint64_t dataOffset = rootOffset + static_cast<uint64_t>(boot.RootEntries) * DirEntrySize;
  const uint64_t volumeBytes = totalSectors * SectorBytes;
  if (volumeBytes > bytes.size())
    return "the boot sector tells " + std::to_string(totalSectors) + " sectors, the image holds " +
           std::to_string(bytes.size() / SectorBytes);
  // This check also keeps the subtraction below from wrapping.
  if (dataOffset >= volumeBytes) return "FATs and root directory reach beyond the volume";
  const uint64_t clusterBytes = static_cast<uint64_t>(boot.SectorsPerCluster) * SectorBytes;
  const uint64_t clusters = (volumeBytes - dataOffset) / clusterBytes;
  if (clusters == 0) return "no room for a data cluster";
  if (clusters >= Fat12ClusterLimit) return std::to_string(clusters) + " clusters: not a FAT12 volume";
  // Every cluster's entry must lie in a FAT copy.
  const uint64_t lastCluster = clusters + FirstDataCluster - 1;
  // A FAT12 entry n starts at byte n * 3 / 2 and spans two bytes, so the last cluster's second
  // byte must lie inside one copy. For 2847 clusters the last is 2848, whose bytes end at 4273,
  // within 4608.
  if (lastCluster * 3 / 2 + 1 >= fatBytes) return "the FAT is too small for the volume's clusters";

  volume.Bytes = std::move(bytes);
  volume.Boot = boot;
  volume.FatOffset = static_cast<uint32_t>(fatOffset);
  volume.RootOffset = static_cast<uint32_t>(rootOffset);
  volume.DataOffset = static_cast<uint32_t>(dataOffset);
  volume.ClusterBytes = static_cast<uint32_t>(clusterBytes);
  volume.ClusterCount = static_cast<uint16_t>(clusters);
  return {};
}

// Reads from the first copy alone, bounded by the size of one copy.
uint16_t FatEntry(const TVolume& volume, uint16_t cluster) {
  const size_t fatBytes = static_cast<size_t>(volume.Boot.SectorsPerFat) * SectorBytes;
  return Fat12EntryAt(volume.Bytes.data() + volume.FatOffset, fatBytes, cluster);
}

// Writes the same value at the same place in each copy, each copy starting fatBytes after the one
// before, so the copies stay alike.
void SetFatEntry(TVolume& volume, uint16_t cluster, uint16_t value) {
  const size_t fatBytes = static_cast<size_t>(volume.Boot.SectorsPerFat) * SectorBytes;
  for (uint8_t copy = 0; copy < volume.Boot.FatCount; ++copy)
    StoreFat12Entry(volume.Bytes.data() + volume.FatOffset + copy * fatBytes, fatBytes, cluster, value);
}

// Counts the zero entries of clusters 2 to ClusterCount + 1, with the loop bound worked out in 32
// bits.
uint32_t FreeClusterCount(const TVolume& volume) {
  uint32_t free = 0;
  for (uint32_t c = FirstDataCluster; c < uint32_t{FirstDataCluster} + volume.ClusterCount; ++c)
    if (FatEntry(volume, static_cast<uint16_t>(c)) == 0) ++free;
  return free;
}

}  // namespace dravik
