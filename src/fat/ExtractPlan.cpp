// The bytes an extraction writes, known before it writes any: the pieces of the image that make
// up one file, and their total over a tree.
#include "fat/ExtractPlan.h"

#include <algorithm>
#include <bitset>
#include <vector>

#include "fat/ExtractName.h"
#include "fat/FatChain.h"
#include "session/FloppyImg.h"

namespace dravik {

void ForEachFilePiece(const TFloppyImg& image, const TDirTreeNode& file, const TFilePiece& piece) {
  const uint16_t clusterBytes = image.ClusterBytes;
  if (clusterBytes == 0) return;
  std::bitset<LastChainCluster + 1> visited;  // on the stack: asked for every file, twice
  const auto size = static_cast<uint32_t>(file.Size);
  uint32_t runAt = 0;
  size_t runBytes = 0;
  for (uint16_t c = file.FirstCluster; ContinuesChain(c) && !visited[c];) {
    visited[c] = true;
    const uint16_t next = image.FatEntry(c);
    const bool last = !ContinuesChain(next) || visited[next];
    size_t length = clusterBytes;
    if (last && size % clusterBytes != 0) length = size % clusterBytes;
    const uint32_t at = image.ClusterOffset(c);
    if (runBytes > 0 && (at != runAt + runBytes || runBytes + length > MaxFilePieceBytes)) {
      if (!piece(runAt, runBytes)) return;
      runBytes = 0;
    }
    if (runBytes == 0) runAt = at;
    runBytes += length;
    c = next;
  }
  if (runBytes > 0) piece(runAt, runBytes);
}

uint64_t ExtractTotalBytes(const TFloppyImg& image, const TDirTreeNode& node, int64_t imageSize,
                           const TFilePieces& pieces) {
  uint64_t total = 0;
  std::vector<const TDirTreeNode*> pending{&node};
  while (!pending.empty()) {
    const TDirTreeNode* n = pending.back();
    pending.pop_back();
    const bool root = n->Parent == nullptr && n->Name.empty();
    if (!root && !IsExtractableName(n->Name)) continue;
    if (n->IsFolder()) {
      for (const TDirTreeNode* child = n->FirstChild.get(); child != nullptr; child = child->NextSibling.get())
        pending.push_back(child);
      continue;
    }
    // What the image holds of each piece: the copy stops where the image ends.
    pieces(image, *n, [&](uint32_t offset, size_t length) {
      const int64_t available = imageSize - static_cast<int64_t>(offset);
      if (available <= 0) return false;
      total += std::min<uint64_t>(length, static_cast<uint64_t>(available));
      return static_cast<uint64_t>(available) >= length;
    });
  }
  return total;
}

}  // namespace dravik
