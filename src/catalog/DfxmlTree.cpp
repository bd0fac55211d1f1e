// The fileobjects of a volume's live tree: each node's path, stamps, byte runs along its cluster
// chain, digests read from the open image, and the damage a sector map finds in it.
#include "catalog/DfxmlTree.h"

#include <algorithm>

#include "catalog/ContentDigests.h"
#include "fat/ExtractPlan.h"
#include "fat/FatChain.h"
#include "fat/Listing.h"
#include "platform/GbkText.h"
#include "session/FloppyImg.h"

namespace dravik {

std::vector<TDfxmlRun> FileRuns(const TFloppyImg& image, const TDirTreeNode& file) {
  std::vector<TDfxmlRun> runs;
  uint64_t fileOffset = 0;
  ForEachFilePiece(image, file, [&](uint32_t offset, size_t length) {
    // Pieces are cut at a size for copying; a run goes on as long as the clusters do.
    if (!runs.empty() && runs.back().ImageOffset + runs.back().Length == offset)
      runs.back().Length += length;
    else
      runs.push_back({fileOffset, offset, length});
    fileOffset += length;
    return true;
  });
  return runs;
}

namespace {
// A node's path, size, attributes, stamps and first cluster; its runs and digests are the caller's.
TDfxmlFile RecordOf(const TDirTreeNode& n) {
  TDfxmlFile record;
  // A path too long to repeat on every node is elided with its count of folders, as in listings.
  std::string path = ShownPath(n, '/');
  if (!path.empty()) path.erase(0, 1);
  record.Path = GbkToUtf8(path);
  record.Folder = n.IsFolder();
  record.Size = record.Folder ? 0 : static_cast<uint32_t>(n.Size);
  record.Attr = n.Attr;
  record.WriteStamp = n.WriteStamp;
  record.CreateStamp = n.CreateStamp;
  record.AccessStamp = n.AccessStamp;
  record.FirstCluster = n.FirstCluster;
  return record;
}

// A folder's chain, as the tree builder follows it (a cluster met again ends it): whole clusters,
// neighbours joined into one run.
std::vector<TDfxmlRun> FolderRuns(const TFloppyImg& image, const TDirTreeNode& folder) {
  std::vector<TDfxmlRun> runs;
  std::vector<bool> seen(LastChainCluster + 1, false);
  uint64_t fileOffset = 0;
  for (uint16_t c = folder.FirstCluster; ContinuesChain(c) && !seen[c]; c = image.FatEntry(c)) {
    seen[c] = true;
    const uint64_t offset = image.ClusterOffset(c);
    if (!runs.empty() && runs.back().ImageOffset + runs.back().Length == offset)
      runs.back().Length += image.ClusterBytes;
    else
      runs.push_back({fileOffset, offset, image.ClusterBytes});
    fileOffset += image.ClusterBytes;
  }
  return runs;
}

// The digests of the bytes the runs give, read from the open image; runs past its end are cut.
std::vector<std::string> RunDigests(THandle file, const std::vector<TDfxmlRun>& runs, const std::vector<TDigestKind>& kinds) {
  TDigester digester(kinds);
  std::vector<uint8_t> buffer;
  for (const TDfxmlRun& run : runs) {
    buffer.resize(static_cast<size_t>(run.Length));
    const size_t got = ReadAt(file, run.ImageOffset, buffer.data(), buffer.size());
    digester.Update(buffer.data(), got);
    if (got < buffer.size()) break;
  }
  return digester.Finish();
}
}  // namespace

std::vector<TDfxmlFile> LiveFileObjects(const TFloppyImg& image, THandle file, const std::vector<TDigestKind>& kinds,
                                        const std::unordered_map<const TDirTreeNode*, uint32_t>* damaged) {
  std::vector<TDfxmlFile> files;
  ForEachInListOrder(image.Root.get(), [&](const TDirTreeNode& n) {
    if (n.Parent == nullptr) return;
    TDfxmlFile record = RecordOf(n);
    if (!record.Folder) {
      record.Runs = FileRuns(image, n);
      record.DigestKinds = kinds;
      record.Digests = FileDigests(image, file, n, kinds);
    } else {
      // A folder's bytes are its chain's clusters, as The Sleuth Kit gives them.
      record.Runs = FolderRuns(image, n);
      for (const TDfxmlRun& run : record.Runs) record.Size += run.Length;
      record.DigestKinds = kinds;
      record.Digests = RunDigests(file, record.Runs, kinds);
    }
    if (damaged != nullptr) {
      record.DamageKnown = true;
      const auto it = damaged->find(&n);
      record.DamagedSectors = it == damaged->end() ? 0 : it->second;
    }
    files.push_back(std::move(record));
  });
  return files;
}

std::vector<TDfxmlFile> DeletedFileObjects(const TDeletedTree& tree, const uint8_t* imageBytes, size_t size,
                                           const std::vector<TDigestKind>& kinds) {
  std::vector<TDfxmlFile> files;
  for (const TDeletedEntry& entry : tree.Entries) {
    const TDirTreeNode& n = *entry.Node;
    TDfxmlFile record = RecordOf(n);
    // Nothing is known of an overwritten file's bytes: it has no runs and no digests.
    if (!record.Folder && entry.State != TRecoverability::Overwritten) {
      TDigester digester(kinds);
      uint64_t fileOffset = 0;
      for (const TByteRun& run : entry.RunsSkippingAllocated) {
        if (run.Offset >= size) break;
        const uint64_t length = std::min<uint64_t>(run.Length, size - run.Offset);
        if (!record.Runs.empty() && record.Runs.back().ImageOffset + record.Runs.back().Length == run.Offset)
          record.Runs.back().Length += length;
        else
          record.Runs.push_back({fileOffset, run.Offset, length});
        digester.Update(imageBytes + run.Offset, static_cast<size_t>(length));
        fileOffset += length;
      }
      record.DigestKinds = kinds;
      record.Digests = digester.Finish();
    }
    files.push_back(std::move(record));
  }
  return files;
}

}  // namespace dravik
