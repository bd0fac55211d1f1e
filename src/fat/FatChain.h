// Cluster chains of a FAT12 volume: which numbers continue a chain and which end it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dravik {

constexpr uint16_t FirstDataCluster = 2;
constexpr uint16_t LastChainCluster = 0xFEF;  // 4080 and above end a chain, as do 0 and 1
constexpr uint16_t EndOfChain = 0xFFF;
constexpr uint16_t BadClusterMark = 0xFF7;  // the file system will not use the cluster

inline bool ContinuesChain(uint16_t cluster) { return cluster >= FirstDataCluster && cluster <= LastChainCluster; }

// The 12-bit entry of cluster in a FAT copy. An entry outside the copy comes from a damaged FAT
// or entry: it ends the chain.
inline uint16_t Fat12Entry(const std::vector<uint8_t>& fat, uint16_t cluster) {
  size_t o = (static_cast<size_t>(cluster) * 3) / 2;
  if (o + 1 >= fat.size()) return EndOfChain;
  uint16_t w = static_cast<uint16_t>(fat[o] | (fat[o + 1] << 8));
  return (cluster & 1) ? static_cast<uint16_t>(w >> 4) : static_cast<uint16_t>(w & 0xFFF);
}

}  // namespace dravik
