// Cluster chains of a volume being changed: followed within bounds, taken first-fit in ascending
// order from a cursor that never goes back, and freed, in every FAT copy.
#include "author/ClusterChains.h"

#include <cstring>

#include "fat/FatChain.h"

namespace dravik {

// The sum is taken in 32 bits, so a cluster count near 65535 cannot wrap the upper bound.
bool IsDataCluster(const TVolume& volume, uint16_t cluster) {
  return cluster >= FirstDataCluster && cluster < uint32_t{FirstDataCluster} + volume.ClusterCount;
}

uint8_t* ClusterData(TVolume& volume, uint16_t cluster) {
  // No bounds check: the caller passes a cluster that IsDataCluster accepts.
  return volume.Bytes.data() + volume.DataOffset +
         static_cast<size_t>(cluster - FirstDataCluster) * volume.ClusterBytes;
}

const uint8_t* ClusterData(const TVolume& volume, uint16_t cluster) {
  return volume.Bytes.data() + volume.DataOffset +
         static_cast<size_t>(cluster - FirstDataCluster) * volume.ClusterBytes;
}

bool FollowChain(const TVolume& volume, uint16_t first, std::vector<uint16_t>& chain) {
  chain.clear();
  // First 0 is a chain of no clusters, as an empty file has.
  if (first == 0) return true;
  // A chain longer than the volume has clusters has come back on itself.
  for (uint16_t c = first; chain.size() <= volume.ClusterCount;) {
    if (!IsDataCluster(volume, c)) return false;
    chain.push_back(c);
    const uint16_t next = FatEntry(volume, c);
    if (next == 0) return false;
    if (!ContinuesChain(next)) return true;
    c = next;
  }
  // Reached when the chain holds one more cluster than the volume has, which only a loop allows.
  return false;
}

bool TClusterCursor::Take(TVolume& volume, uint32_t count, uint16_t after, std::vector<uint16_t>& taken) {
  taken.clear();
  const uint32_t end = uint32_t{FirstDataCluster} + volume.ClusterCount;
  uint32_t c = next_;
  // Only counts: no FAT entry is written until enough free clusters are found, so a failure leaves
  // the volume as it was.
  for (; taken.size() < count && c < end; ++c)
    if (FatEntry(volume, static_cast<uint16_t>(c)) == 0) taken.push_back(static_cast<uint16_t>(c));
  if (taken.size() < count) {
    taken.clear();
    return false;
  }
  // The cursor moves only on success and never back, so clusters freed behind it later are not
  // handed out by this cursor.
  next_ = c;
  uint16_t previous = after;
  for (uint16_t cluster : taken) {
    if (previous != 0) SetFatEntry(volume, previous, cluster);
    std::memset(ClusterData(volume, cluster), 0, volume.ClusterBytes);
    previous = cluster;
  }
  // With count 0 taken is empty, so after keeps its own link and is not ended here.
  if (previous != 0 && !taken.empty()) SetFatEntry(volume, previous, EndOfChain);
  return true;
}

void FreeChain(TVolume& volume, uint16_t first) {
  uint16_t c = first;
  // At most ClusterCount steps, so a looped chain cannot keep this going.
  for (uint32_t freed = 0; freed < volume.ClusterCount && IsDataCluster(volume, c); ++freed) {
    const uint16_t next = FatEntry(volume, c);
    if (next == 0) return;
    SetFatEntry(volume, c, 0);
    if (!ContinuesChain(next)) return;
    c = next;
  }
}

uint32_t ClustersFor(const TVolume& volume, uint64_t bytes) {
  // Rounds up: with 512-byte clusters, 1025 bytes give (1025 + 511) / 512 = 3 clusters, and 0
  // bytes give 0.
  return static_cast<uint32_t>((bytes + volume.ClusterBytes - 1) / volume.ClusterBytes);
}

}  // namespace dravik
