// Cluster chains of a volume being changed: followed within bounds, taken first-fit in ascending
// order from a cursor that never goes back, and freed, in every FAT copy.
#pragma once

#include <cstdint>
#include <vector>

#include "author/Volume.h"

namespace dravik {

// Whether cluster numbers a data cluster of the volume.
bool IsDataCluster(const TVolume& volume, uint16_t cluster);

// The bytes of a data cluster.
uint8_t* ClusterData(TVolume& volume, uint16_t cluster);
const uint8_t* ClusterData(const TVolume& volume, uint16_t cluster);

// The clusters of the chain that starts at first (none when first is 0). False when the chain
// leaves the volume, runs into a free cluster or comes back on itself; chain then holds what was
// followed before.
bool FollowChain(const TVolume& volume, uint16_t first, std::vector<uint16_t>& chain);

// Hands out free clusters first-fit in ascending order. One cursor serves a whole change, so that
// adding many files passes over the FAT once.
class TClusterCursor {
 public:
  // Takes count free clusters, links them into one chain in every FAT copy (ended) and zeroes
  // them; after is the cluster to link the first one to (0 for none). False, with nothing taken,
  // when the volume has fewer free clusters past the cursor (the caller counted before).
  bool Take(TVolume& volume, uint32_t count, uint16_t after, std::vector<uint16_t>& taken);

 private:
  uint32_t next_ = 2;
};

// Frees the chain that starts at first in every FAT copy; stops where it leaves the volume, reaches
// a free cluster or has freed as many clusters as the volume has.
void FreeChain(TVolume& volume, uint16_t first);

// Clusters of bytes bytes of data.
uint32_t ClustersFor(const TVolume& volume, uint64_t bytes);

}  // namespace dravik
