// Finding what each damaged sector holds: the volume's areas from its layout, and the clusters of
// files and folders along the FAT chains, each cluster claimed once so that no chain runs forever.
#include "rescue/DamageReport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

#include "fat/DirEntry.h"
#include "fat/FatChain.h"
#include "fat/Listing.h"
#include "session/FloppyImg.h"

namespace dravik {
namespace {

// Owners that are no node of the tree: none, the root directory, and more than one damaged folder.
constexpr int32_t NoOwner = -1;
constexpr int32_t RootOwner = -2;
constexpr int32_t SeveralFolders = -3;

struct TSectorOwner {
  DamageArea area;
  int32_t node = NoOwner;
};

class TOwnerMap {
 public:
  TOwnerMap(const TVolumeLayout& layout, const std::vector<uint8_t>& fat, const TDirTreeNode* root,
            const SectorStates& states, const std::vector<uint32_t>& fatFromSecondCopy)
      : layout_(layout), fat_(fat), states_(states), fromSecond_(fatFromSecondCopy), owners_(LastChainCluster + 1, NoOwner) {
    if (root == nullptr) return;
    ForEachInListOrder(root->FirstChild.get(), [&](const TDirTreeNode& node) {
      const auto index = static_cast<int32_t>(nodes_.size());
      nodes_.push_back(&node);
      for (uint16_t c = node.FirstCluster; ContinuesChain(c) && owners_[c] == NoOwner; c = Fat12Entry(fat, c))
        owners_[c] = index;
    });
  }

  // Called once every damaged sector's place in the structures is known: the folders whose entries
  // may be lost decide what an in-use cluster that no folder reaches is called.
  void SetDamagedFolder(int32_t folder) { damagedFolder_ = folder; }

  // What the sector is by its place in the volume, before the FAT entries of free-looking clusters
  // are asked; `cluster` receives the data cluster of a sector that lies in one no chain reaches.
  TSectorOwner Place(uint32_t sector, uint32_t& cluster) const {
    cluster = 0;
    const uint64_t at = static_cast<uint64_t>(sector) * SectorBytes;
    const TVolumeLayout& l = layout_;
    if (l.Source == LayoutSource::Unknown) return {DamageArea::Unknown};
    if (at < l.BootBytes) return {DamageArea::BootSector};
    if (l.VolumeBytes != 0 && at >= l.VolumeBytes) return {DamageArea::PastVolume};
    if (l.FatBytes != 0 && at >= l.FatOffset && at < l.FatOffset + l.FatBytes * l.FatCount) {
      const uint64_t copy = (at - l.FatOffset) / l.FatBytes;
      return {copy == 0 ? DamageArea::FirstFat : copy == 1 ? DamageArea::SecondFat : DamageArea::OtherFat};
    }
    if (at < l.FatOffset) return {DamageArea::Reserved};
    if (at >= l.RootOffset && at < l.RootOffset + l.RootBytes) return {DamageArea::RootDirectory};
    if (l.ClusterBytes == 0 || at < l.DataOffset) return {DamageArea::FreeSpace};
    const uint64_t c = FirstDataCluster + (at - l.DataOffset) / l.ClusterBytes;
    if (c > LastChainCluster) return {DamageArea::PastVolume};
    const int32_t node = owners_[c];
    if (node != NoOwner)
      return {nodes_[static_cast<size_t>(node)]->IsFolder() ? DamageArea::Folder : DamageArea::File, node};
    cluster = static_cast<uint32_t>(c);
    return {DamageArea::FreeSpace};
  }

  // The first sector after `sector` whose place may differ from its own: the next edge of an area
  // of the layout or of a data cluster. The sectors between have one place and one owner.
  uint32_t PlaceEnd(uint32_t sector) const {
    const TVolumeLayout& l = layout_;
    if (l.Source == LayoutSource::Unknown) return UINT32_MAX;
    const uint64_t at = static_cast<uint64_t>(sector) * SectorBytes;
    uint64_t next = UINT64_MAX;
    auto edge = [at, &next](uint64_t byte) {
      if (byte > at && byte < next) next = byte;
    };
    edge(l.BootBytes);
    if (l.VolumeBytes != 0) edge(l.VolumeBytes);
    edge(l.FatOffset);
    if (l.FatBytes != 0) {
      edge(l.FatOffset + l.FatBytes);
      edge(l.FatOffset + 2 * l.FatBytes);
      edge(l.FatOffset + l.FatBytes * l.FatCount);
    }
    edge(l.RootOffset);
    edge(l.RootOffset + l.RootBytes);
    edge(l.DataOffset);
    if (l.ClusterBytes != 0 && at >= l.DataOffset) edge(ClusterEdge(FirstDataCluster + (at - l.DataOffset) / l.ClusterBytes));
    // A sector is placed by its first byte: the first one that starts at or past the edge.
    const uint64_t end = next == UINT64_MAX ? next : (next + SectorBytes - 1) / SectorBytes;
    return static_cast<uint32_t>(std::min<uint64_t>(end, UINT32_MAX));
  }

  // The start of the first cluster after c that may be named otherwise: a cluster of the same
  // node's chain stays in the piece, and so does a free-looking one whose FAT entry lies past the
  // FAT (as do those of every cluster after it); each other free-looking cluster has its own entry.
  uint64_t ClusterEdge(uint64_t c) const {
    const TVolumeLayout& l = layout_;
    auto start = [&l](uint64_t cluster) { return l.DataOffset + (cluster - FirstDataCluster) * l.ClusterBytes; };
    if (c > LastChainCluster) return UINT64_MAX;
    const int32_t owner = owners_[c];
    if (owner == NoOwner && c * 3 / 2 + 1 < fat_.size()) return start(FreeRunEnd(c));
    const auto next = std::find_if(owners_.begin() + static_cast<std::ptrdiff_t>(c) + 1, owners_.end(),
                                   std::bind_front(std::not_equal_to<int32_t>(), owner));
    return start(static_cast<uint64_t>(next - owners_.begin()));
  }

  // The cluster after the free ones from c on whose FAT entries are zero bytes of one FAT sector
  // (so all known, or none): they are free space alike. c + 1 when c's entry is not such a one.
  uint64_t FreeRunEnd(uint64_t c) const {
    const uint64_t first = c * 3 / 2;
    const uint64_t sectorEnd = ((layout_.FatOffset + first) / SectorBytes + 1) * SectorBytes - layout_.FatOffset;
    const auto limit = static_cast<std::ptrdiff_t>(std::min<uint64_t>(sectorEnd, fat_.size()));
    const auto nonZero = std::find_if(fat_.begin() + static_cast<std::ptrdiff_t>(first), fat_.begin() + limit,
                                      std::bind_front(std::not_equal_to<uint8_t>(), uint8_t{0}));
    // Cluster d's entry is the bytes d * 3 / 2 and the one after: both zero while d is below this.
    const auto zeroEnd = static_cast<uint64_t>(nonZero - fat_.begin());
    const uint64_t end = zeroEnd >= 2 ? (2 * (zeroEnd - 1) + 2) / 3 : 0;
    if (end <= c + 1) return c + 1;
    const auto owned = std::find_if(owners_.begin() + static_cast<std::ptrdiff_t>(c) + 1,
                                    owners_.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(end, owners_.size())),
                                    std::bind_front(std::not_equal_to<int32_t>(), NoOwner));
    return static_cast<uint64_t>(owned - owners_.begin());
  }

  TSectorOwner Of(uint32_t sector) const {
    uint32_t cluster = 0;
    const TSectorOwner place = Place(sector, cluster);
    if (cluster == 0) return place;
    const auto c = static_cast<uint16_t>(cluster);
    const size_t at = static_cast<size_t>(c) * 3 / 2;
    if (at + 1 >= fat_.size()) return {DamageArea::PastVolume};
    if (!FatByteKnown(at) || !FatByteKnown(at + 1)) return {DamageArea::Unknown};
    const uint16_t entry = Fat12Entry(fat_, c);
    if (entry == 0) return {DamageArea::FreeSpace};
    if (entry == BadClusterMark) return {DamageArea::MarkedBad};
    if (damagedFolder_ == NoOwner) return {DamageArea::LostChain};
    return {DamageArea::BelowDamagedFolder, damagedFolder_};
  }

  std::string PathOf(const TSectorOwner& owner) const {
    if (owner.node == RootOwner) return "\\";
    if (owner.node < 0) return std::string();
    return ShownPath(*nodes_[static_cast<size_t>(owner.node)], '\\');
  }

  const TDirTreeNode* NodeOf(const TSectorOwner& owner) const {
    if (owner.area == DamageArea::File || owner.area == DamageArea::Folder) return nodes_[static_cast<size_t>(owner.node)];
    return nullptr;
  }

 private:
  bool FatByteKnown(size_t byte) const {
    const uint64_t sector = (layout_.FatOffset + byte) / SectorBytes;
    if (sector >= states_.size() || IsSoundState(states_[sector])) return true;
    return std::find(fromSecond_.begin(), fromSecond_.end(), sector) != fromSecond_.end();
  }

  const TVolumeLayout& layout_;
  const std::vector<uint8_t>& fat_;
  const SectorStates& states_;
  const std::vector<uint32_t>& fromSecond_;
  std::vector<int32_t> owners_;  // by cluster: the index of the node whose chain reaches it
  std::vector<const TDirTreeNode*> nodes_;
  int32_t damagedFolder_ = NoOwner;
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
                         const SectorStates& States, const std::vector<uint32_t>& FatFromSecondCopy) {
  TDamageReport report;
  report.SectorCount = static_cast<uint32_t>(States.size());
  report.Layout = Layout;
  report.FatFromSecondCopy = FatFromSecondCopy;
  TOwnerMap owners(Layout, Fat, Root, States, FatFromSecondCopy);
  // Damage comes in runs (a medium's unread end, a failed track), a map of unknown size can hold a
  // quarter of a million sectors: each run of one state is placed piece by piece, every sector of a
  // piece having the same place and owner, not sector by sector.
  auto forEachDamagedPiece = [&States, &owners](auto&& piece) {
    const SectorState* const begin = States.data();
    const SectorState* const end = begin + States.size();
    for (const SectorState* run = begin; run != end;) {
      const SectorState state = *run;
      const SectorState* const runEnd = std::find_if(run, end, std::bind_front(std::not_equal_to<SectorState>(), state));
      const auto last = static_cast<uint32_t>(runEnd - begin);
      if (!IsSoundState(state))
        for (auto s = static_cast<uint32_t>(run - begin); s < last;) {
          const uint32_t pieceEnd = std::min(last, owners.PlaceEnd(s));
          piece(s, pieceEnd - s, state);
          s = pieceEnd;
        }
      run = runEnd;
    }
  };
  // A folder whose sectors are not good may have held entries of files that no chain now reaches.
  int32_t damagedFolder = NoOwner;
  forEachDamagedPiece([&](uint32_t s, uint32_t, SectorState) {
    uint32_t cluster = 0;
    const TSectorOwner place = owners.Place(s, cluster);
    const int32_t folder = place.area == DamageArea::RootDirectory ? RootOwner
                           : place.area == DamageArea::Folder      ? place.node
                                                                   : NoOwner;
    if (folder == NoOwner || folder == damagedFolder) return;
    damagedFolder = damagedFolder == NoOwner ? folder : SeveralFolders;
  });
  owners.SetDamagedFolder(damagedFolder);

  std::map<std::pair<DamageArea, int32_t>, size_t> groupOf;
  forEachDamagedPiece([&](uint32_t s, uint32_t count, SectorState state) {
    (state == SectorState::NotTried || state == SectorState::NotWritten ? report.NotTried : report.Bad) += count;
    const TSectorOwner owner = owners.Of(s);
    auto [it, added] = groupOf.try_emplace({owner.area, owner.node}, report.Groups.size());
    if (added) {
      const TDirTreeNode* node = owner.area == DamageArea::RootDirectory ? Root : owners.NodeOf(owner);
      report.Groups.push_back({owner.area, owners.PathOf(owner), node, {}});
    }
    std::vector<TSectorRun>& runs = report.Groups[it->second].Runs;
    if (!runs.empty() && runs.back().First + runs.back().Count == s && runs.back().State == state)
      runs.back().Count += count;
    else
      runs.push_back({s, count, state});
  });
  return report;
}

TDamageReport FindDamage(const TFloppyImg& Image, const SectorStates& States) {
  TVolumeLayout layout = LayoutOf(Image);
  if (!States.empty() && !IsSoundState(States[0])) {
    layout = {};
    layout.Source = LayoutSource::Unknown;
    return FindDamage(layout, {}, nullptr, States);
  }
  return FindDamage(layout, Image.Fat, Image.Root.get(), States);
}

}  // namespace dravik
