// Cluster chains of a FAT12 volume: which numbers continue a chain and which end it.
#pragma once

#include <cstdint>

namespace dravik {

constexpr uint16_t FirstDataCluster = 2;
constexpr uint16_t LastChainCluster = 0xFEF;  // 4080 and above end a chain, as do 0 and 1
constexpr uint16_t EndOfChain = 0xFFF;

inline bool ContinuesChain(uint16_t cluster) { return cluster >= FirstDataCluster && cluster <= LastChainCluster; }

}  // namespace dravik
