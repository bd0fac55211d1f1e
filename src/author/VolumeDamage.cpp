// The damage a change must not build on: FAT copies that differ, FAT entries and chains that leave
// the volume, run into free clusters, loop or cross, and folders that cannot be read.
#include <cstring>
#include <vector>

#include "author/DirectorySlots.h"
#include "author/Volume.h"
#include "fat/DirEntry.h"
#include "fat/FatChain.h"

namespace dravik {

namespace {
std::string ClusterText(uint16_t cluster) { return "cluster " + std::to_string(cluster); }

std::string JoinText(const std::string& folder, const std::string& name) {
  return (folder == "\\" ? "" : folder) + "\\" + name;
}

std::string CompareFatCopies(const TVolume& volume) {
  const size_t fatBytes = static_cast<size_t>(volume.Boot.SectorsPerFat) * SectorBytes;
  const uint8_t* first = volume.Bytes.data() + volume.FatOffset;
  for (uint8_t copy = 1; copy < volume.Boot.FatCount; ++copy) {
    const uint8_t* other = first + copy * fatBytes;
    // Only the entries of the volume's clusters count; the rest of the last sector holds nothing.
    for (uint32_t c = 0; c < uint32_t{FirstDataCluster} + volume.ClusterCount; ++c) {
      const auto cluster = static_cast<uint16_t>(c);
      if (Fat12EntryAt(first, fatBytes, cluster) != Fat12EntryAt(other, fatBytes, cluster))
        return "the FAT copies differ (first at the entry of " + ClusterText(cluster) + ")";
    }
  }
  return {};
}

std::string CheckFatEntries(const TVolume& volume) {
  for (uint32_t c = FirstDataCluster; c < uint32_t{FirstDataCluster} + volume.ClusterCount; ++c) {
    const uint16_t next = FatEntry(volume, static_cast<uint16_t>(c));
    const bool outside =
        next == 1 || (ContinuesChain(next) && next >= uint32_t{FirstDataCluster} + volume.ClusterCount);
    if (outside) return "the FAT entry of " + ClusterText(static_cast<uint16_t>(c)) + " points outside the volume";
  }
  return {};
}

// Every file's and folder's chain, claimed cluster by cluster: a cluster claimed twice is a cross-link
// or a loop.
class TChainClaims {
 public:
  explicit TChainClaims(const TVolume& volume)
      : volume_(volume), owner_(uint32_t{FirstDataCluster} + volume.ClusterCount, 0) {}

  std::string Claim(uint16_t first, const std::string& text) {
    const uint32_t id = ++lastId_;
    if (first < FirstDataCluster || first >= owner_.size()) return text + ": its first cluster lies outside the volume";
    if (FatEntry(volume_, first) == 0) return text + ": its first cluster is free";
    for (uint16_t c = first;;) {
      if (owner_[c] == id) return text + ": its cluster chain loops at " + ClusterText(c);
      if (owner_[c] != 0) return text + ": cross-linked with another file or folder at " + ClusterText(c);
      owner_[c] = id;
      const uint16_t next = FatEntry(volume_, c);
      if (next == 0) return text + ": its cluster chain runs into a free cluster after " + ClusterText(c);
      if (!ContinuesChain(next)) return {};
      if (next >= owner_.size()) return text + ": its cluster chain leaves the volume after " + ClusterText(c);
      c = next;
    }
  }

 private:
  const TVolume& volume_;
  std::vector<uint32_t> owner_;
  uint32_t lastId_ = 0;
};
}  // namespace

std::string FindVolumeDamage(const TVolume& volume) {
  if (std::string damage = CompareFatCopies(volume); !damage.empty()) return damage;
  if (std::string damage = CheckFatEntries(volume); !damage.empty()) return damage;
  TChainClaims claims(volume);
  // Folders still to read: first cluster and path. Each is claimed before it is read, so a folder
  // that leads back to one above it stops the walk as a cross-link.
  std::vector<std::pair<uint16_t, std::string>> pending{{0, "\\"}};
  while (!pending.empty()) {
    const auto [cluster, text] = std::move(pending.back());
    pending.pop_back();
    TFolderSlots folder;
    if (std::string error = ReadFolder(volume, cluster, folder); !error.empty()) return text + ": " + error;
    if (!folder.IsRoot && (folder.SlotCount == 0 || SlotAt(volume, folder, 0)[0] != EntryDot))
      return text + ": the folder does not start with its \".\" entry";
    for (const TFolderEntry& entry : folder.Entries) {
      const std::string entryText = JoinText(text, entry.DisplayName());
      if (entry.FirstCluster == 0) {
        if (entry.IsFolder()) return entryText + ": a folder without clusters";
        continue;
      }
      if (std::string damage = claims.Claim(entry.FirstCluster, entryText); !damage.empty()) return damage;
      if (entry.IsFolder()) pending.emplace_back(entry.FirstCluster, entryText);
    }
  }
  return {};
}

}  // namespace dravik
