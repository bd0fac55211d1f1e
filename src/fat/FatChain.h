// Cluster chains of a FAT12 volume: which numbers continue a chain and which end it, and the
// 12-bit entries of a FAT copy read and written.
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

// The 12-bit entry of cluster in a FAT copy of size bytes. An entry outside the copy comes from a
// damaged FAT or entry: it ends the chain.
inline uint16_t Fat12EntryAt(const uint8_t* fat, size_t size, uint16_t cluster) {
  size_t o = (static_cast<size_t>(cluster) * 3) / 2;
  if (o + 1 >= size) return EndOfChain;
  uint16_t w = static_cast<uint16_t>(fat[o] | (fat[o + 1] << 8));
  return (cluster & 1) ? static_cast<uint16_t>(w >> 4) : static_cast<uint16_t>(w & 0xFFF);
}

inline uint16_t Fat12Entry(const std::vector<uint8_t>& fat, uint16_t cluster) {
  return Fat12EntryAt(fat.data(), fat.size(), cluster);
}

// Sets the 12-bit entry of cluster in a FAT copy of size bytes, leaving the neighbour's half byte
// as it is; an entry outside the copy is not written.
inline void StoreFat12Entry(uint8_t* fat, size_t size, uint16_t cluster, uint16_t value) {
  size_t o = (static_cast<size_t>(cluster) * 3) / 2;
  if (o + 1 >= size) return;
  value &= 0xFFF;
  if (cluster & 1) {
    fat[o] = static_cast<uint8_t>((fat[o] & 0x0F) | (value << 4));
    fat[o + 1] = static_cast<uint8_t>(value >> 4);
  } else {
    fat[o] = static_cast<uint8_t>(value);
    fat[o + 1] = static_cast<uint8_t>((fat[o + 1] & 0xF0) | (value >> 8));
  }
}

}  // namespace dravik
