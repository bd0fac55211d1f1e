// A file node's bytes copied out of the image cluster by cluster along its FAT chain, the last
// cluster cut to the node's size: the part of extraction that is the same on every system.
#include "fat/CopyChain.h"

#include <vector>

#include "fat/FatChain.h"

namespace dravik {

uint64_t CopyChain(const TFloppyImg& Image, const TDirTreeNode& Node, THandle File) {
  const uint16_t clusterBytes = Image.ClusterBytes;
  std::vector<uint8_t> buffer(clusterBytes);
  std::vector<bool> visited(LastChainCluster + 1, false);
  const auto size = static_cast<uint32_t>(Node.Size);
  uint64_t out = 0;
  for (uint16_t c = Node.FirstCluster; clusterBytes > 0 && ContinuesChain(c) && !visited[c];) {
    visited[c] = true;
    const uint16_t next = Image.FatEntry(c);
    const bool last = !ContinuesChain(next) || visited[next];
    size_t length = clusterBytes;
    if (last && size % clusterBytes != 0) length = size % clusterBytes;
    const size_t got = ReadAt(Image.ImageHandle, Image.ClusterOffset(c), buffer.data(), length);
    WriteAt(File, out, buffer.data(), got);
    out += got;
    if (got < length) break;
    c = next;
  }
  return out;
}

}  // namespace dravik
