// Finding what each damaged sector holds: the volume's areas from its layout, and the clusters of
// files and folders along the FAT chains, each cluster claimed once so that no chain runs forever.
#include "rescue/DamageReport.h"

#include <algorithm>
#include <map>

#include "fat/DirEntry.h"
#include "fat/FatChain.h"
#include "fat/Listing.h"
#include "session/FloppyImg.h"

namespace dravik {
namespace {

constexpr int32_t NoOwner = -1;

struct TSectorOwner {
  DamageArea area;
  int32_t node = NoOwner;
};

class TOwnerMap {
 public:
  TOwnerMap(const TVolumeLayout& layout, const std::vector<uint8_t>& fat, const TDirTreeNode* root)
      : layout_(layout), owners_(LastChainCluster + 1, NoOwner) {
    if (root == nullptr) return;
    ForEachInListOrder(root->FirstChild.get(), [&](const TDirTreeNode& node) {
      const auto index = static_cast<int32_t>(nodes_.size());
      nodes_.push_back(&node);
      for (uint16_t c = node.FirstCluster; ContinuesChain(c) && owners_[c] == NoOwner; c = Fat12Entry(fat, c))
        owners_[c] = index;
    });
  }

  TSectorOwner Of(uint32_t sector) const {
    const uint64_t at = static_cast<uint64_t>(sector) * SectorBytes;
    const TVolumeLayout& l = layout_;
    if (at < l.BootBytes) return {DamageArea::BootSector};
    if (l.VolumeBytes != 0 && at >= l.VolumeBytes) return {DamageArea::PastVolume};
    if (l.FatBytes != 0 && at >= l.FatOffset && at < l.FatOffset + l.FatBytes * l.FatCount) {
      const uint64_t copy = (at - l.FatOffset) / l.FatBytes;
      return {copy == 0 ? DamageArea::FirstFat : copy == 1 ? DamageArea::SecondFat : DamageArea::OtherFat};
    }
    if (at < l.FatOffset) return {DamageArea::Reserved};
    if (at >= l.RootOffset && at < l.RootOffset + l.RootBytes) return {DamageArea::RootDirectory};
    if (l.ClusterBytes == 0 || at < l.DataOffset) return {DamageArea::FreeSpace};
    const uint64_t cluster = FirstDataCluster + (at - l.DataOffset) / l.ClusterBytes;
    if (cluster > LastChainCluster || owners_[cluster] == NoOwner) return {DamageArea::FreeSpace};
    const int32_t node = owners_[cluster];
    return {nodes_[static_cast<size_t>(node)]->IsFolder() ? DamageArea::Folder : DamageArea::File, node};
  }

  std::string PathOf(int32_t node) const {
    return node == NoOwner ? std::string() : NodePath(*nodes_[static_cast<size_t>(node)], '\\');
  }

 private:
  const TVolumeLayout& layout_;
  std::vector<int32_t> owners_;  // by cluster: the index of the node whose chain reaches it
  std::vector<const TDirTreeNode*> nodes_;
};

}  // namespace

uint32_t TDamageGroup::Sectors() const {
  uint32_t total = 0;
  for (const TSectorRun& run : Runs) total += run.Count;
  return total;
}

bool IsSoundState(SectorState state) {
  return state == SectorState::Good || state == SectorState::Repaired || state == SectorState::Written ||
         state == SectorState::Verified;
}

TVolumeLayout LayoutOf(const TFloppyImg& image) {
  const TBootParams& boot = image.Boot;
  TVolumeLayout layout;
  // The same sums, kept to the same widths, as the ones that found the root and the data area.
  const uint32_t bytesPerSector = boot.BytesPerSector;
  layout.BootBytes = std::max<uint64_t>(bytesPerSector, SectorBytes);
  layout.FatOffset = static_cast<uint32_t>(boot.ReservedSectors) * bytesPerSector;
  layout.FatBytes = image.FatBytes;
  layout.FatCount = boot.FatCount;
  layout.RootOffset = static_cast<uint32_t>(static_cast<uint32_t>(boot.FatCount) * image.FatBytes + layout.FatOffset);
  layout.RootBytes = static_cast<uint16_t>(boot.RootEntries * DirEntrySize);
  layout.DataOffset = static_cast<uint32_t>(image.DataOffset);
  layout.ClusterBytes = image.ClusterBytes;
  const uint32_t sectors = boot.TotalSectors != 0 ? boot.TotalSectors : boot.SectorCount;
  layout.VolumeBytes = static_cast<uint64_t>(sectors) * bytesPerSector;
  return layout;
}

TDamageReport FindDamage(const TVolumeLayout& Layout, const std::vector<uint8_t>& Fat, const TDirTreeNode* Root,
                         const SectorStates& States) {
  TDamageReport report;
  report.SectorCount = static_cast<uint32_t>(States.size());
  const TOwnerMap owners(Layout, Fat, Root);
  std::map<std::pair<DamageArea, int32_t>, size_t> groupOf;
  for (uint32_t s = 0; s < report.SectorCount; ++s) {
    const SectorState state = States[s];
    if (IsSoundState(state)) continue;
    (state == SectorState::NotTried || state == SectorState::NotWritten ? report.NotTried : report.Bad) += 1;
    const TSectorOwner owner = owners.Of(s);
    auto [it, added] = groupOf.try_emplace({owner.area, owner.node}, report.Groups.size());
    if (added) report.Groups.push_back({owner.area, owners.PathOf(owner.node), {}});
    std::vector<TSectorRun>& runs = report.Groups[it->second].Runs;
    if (!runs.empty() && runs.back().First + runs.back().Count == s && runs.back().State == state)
      ++runs.back().Count;
    else
      runs.push_back({s, 1, state});
  }
  return report;
}

TDamageReport FindDamage(const TFloppyImg& Image, const SectorStates& States) {
  return FindDamage(LayoutOf(Image), Image.Fat, Image.Root.get(), States);
}

}  // namespace dravik
