// The deleted entries of a FAT12 volume (first name byte 0xE5) in live and deleted folders: their
// names restored, how much of their data is still there, and where in the image it lies.
#include "catalog/DeletedEntries.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include "author/ShortNames.h"
#include "fat/DirEntry.h"
#include "fat/FatChain.h"
#include "fat/Listing.h"
#include "fat/LongName.h"
#include "platform/Utf16Text.h"
#include "session/FloppyImg.h"

namespace dravik {

namespace {
constexpr size_t MaxLongRun = LongRunLast - LongEntryLastFlag;  // 20 entries, 260 units

// Where the clusters of the volume lie in the bytes given, and which of them hold anything.
struct TLayout {
  const TFloppyImg& image;
  const uint8_t* bytes;
  size_t size;
  uint16_t lastCluster = 1;  // the highest cluster wholly inside the volume and the bytes; 1 for none

  bool Inside(uint32_t c) const { return c >= FirstDataCluster && c <= lastCluster; }
  bool Free(uint32_t c) const { return Inside(c) && image.FatEntry(static_cast<uint16_t>(c)) == 0; }
  const uint8_t* Cluster(uint16_t c) const { return bytes + image.ClusterOffset(c); }
};

TLayout LayoutOf(const TFloppyImg& image, const uint8_t* bytes, size_t size) {
  TLayout layout{image, bytes, size};
  const TBootParams& boot = image.Boot;
  const uint32_t sectors = boot.TotalSectors != 0 ? boot.TotalSectors : boot.SectorCount;
  const uint64_t volumeBytes = std::min<uint64_t>(size, static_cast<uint64_t>(sectors) * boot.BytesPerSector);
  const auto dataOffset = static_cast<uint64_t>(std::max(image.DataOffset, 0));
  if (image.ClusterBytes == 0 || volumeBytes <= dataOffset) return layout;
  const uint64_t clusters = (volumeBytes - dataOffset) / image.ClusterBytes;
  layout.lastCluster = static_cast<uint16_t>(std::min<uint64_t>(clusters + 1, LastChainCluster));
  return layout;
}

uint32_t ClustersFor(uint64_t size, uint16_t clusterBytes) {
  return clusterBytes == 0 ? 0 : static_cast<uint32_t>((size + clusterBytes - 1) / clusterBytes);
}

// The first name byte that the long name's own short name would start with, as Windows makes it
// (a GBK lead byte, a letter in upper case), or as a plain ASCII upper-casing writer makes it.
// -1 where a way gives none.
std::array<int, 2> FirstBytesFor(const std::u16string& units) {
  std::array<int, 2> bytes{-1, -1};
  const TNaming naming = NameEntry(Utf16ToUtf8(units), [](const TShortName&) { return false; });
  if (naming.Error.empty() && !naming.ShortName.empty()) {
    const auto first = static_cast<uint8_t>(naming.ShortName[0]);
    bytes[0] = first == EntryKanjiE5 ? EntryDeleted : first;
  }
  if (!units.empty() && units[0] > 0x20 && units[0] < 0x80) {
    char c = static_cast<char>(units[0]);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    bytes[1] = static_cast<uint8_t>(c);
  }
  return bytes;
}

struct TRestoredName {
  std::u16string longUnits;  // empty when no run belongs to the entry
  uint8_t firstByte = '_';
};

// The long-name run that stands right before slot `at` and belongs to its 8.3 entry: long-name
// entries of one checksum, deleted (order byte 0xE5) or in order, up to the one that ends the
// name, whose checksum holds for the 8.3 name with the first byte that the long name gives it.
TRestoredName RestoreName(const uint8_t* slots, size_t at) {
  TRestoredName restored;
  if (at == 0) return restored;
  const uint8_t* nearest = slots + (at - 1) * DirEntrySize;
  const uint8_t checksum = nearest[LongEntryField::Checksum];
  std::u16string units;
  bool ended = false;
  size_t run = 0;
  for (size_t k = 1; k <= MaxLongRun && k <= at && !ended; ++k) {
    const uint8_t* entry = slots + (at - k) * DirEntrySize;
    const uint8_t order = entry[LongEntryField::Order];
    const bool inOrder = order == EntryDeleted || (order & ~LongEntryLastFlag) == k;
    if (entry[LongEntryField::Attr] != AttrLongName || entry[LongEntryField::Type] != 0 ||
        entry[LongEntryField::Checksum] != checksum || LoadLe16(entry + LongEntryField::FirstCluster) != 0 || !inOrder)
      break;
    for (uint8_t offset : LongNameUnitOffsets) {
      if (LoadLe16(entry + offset) == 0) ended = true;
    }
    ended = ended || (order != EntryDeleted && (order & LongEntryLastFlag) != 0);
    AppendLongNameUnits(units, entry);
    run = k;
  }
  // A run without the end of its name is whole only when nothing of a run stands before it: the
  // name filled its last entry. One that a long-name entry of another checksum cuts is not.
  if (!ended && run < at && slots[(at - run - 1) * DirEntrySize + LongEntryField::Attr] == AttrLongName) return restored;
  if (units.empty()) return restored;
  std::string name11 = EntryName11(slots + at * DirEntrySize);
  for (const int first : FirstBytesFor(units)) {
    if (first < 0) continue;
    name11[0] = static_cast<char>(first);
    if (LongNameChecksum(name11) == checksum) {
      restored.longUnits = std::move(units);
      restored.firstByte = static_cast<uint8_t>(first);
      break;
    }
  }
  return restored;
}

bool IsDotEntry(const uint8_t* entry) { return entry[0] == EntryDot; }

// The first cluster of a deleted folder still holds that folder: its "." entry names it.
bool HoldsFolder(const TLayout& layout, uint16_t cluster) {
  if (layout.image.ClusterBytes < DirEntrySize) return false;
  const uint8_t* dot = layout.Cluster(cluster);
  return dot[0] == EntryDot && dot[1] == ' ' && (dot[DirEntryField::Attr] & AttrDirectory) != 0 &&
         LoadLe16(dot + DirEntryField::FirstCluster) == cluster;
}

class TFinder {
 public:
  TFinder(const TFloppyImg& image, const uint8_t* bytes, size_t size)
      : image_(image), layout_(LayoutOf(image, bytes, size)), size_(size), claimed_(LastChainCluster + 1, false) {
    tree_.Root = std::make_unique<TDirTreeNode>();
    tree_.Root->Attr = AttrDirectory;
  }

  TDeletedTree Run() {
    if (image_.Root == nullptr) return std::move(tree_);
    const std::vector<TLiveFolder> live = ClaimLiveFolders();
    for (const TLiveFolder& folder : live) {
      std::vector<uint64_t> where;
      std::vector<uint8_t> slots = LiveSlots(folder, where);
      ScanFolder(slots.data(), slots.size() / DirEntrySize, where, nullptr, folder.node);
    }
    // Deleted folders found on the way, each read once from its one cluster.
    while (!pending_.empty() && !tree_.MoreNotListed) {
      const auto [node, cluster] = pending_.back();
      pending_.pop_back();
      const size_t count = image_.ClusterBytes / DirEntrySize;
      ScanFolder(layout_.Cluster(cluster), count, {image_.ClusterOffset(cluster)}, node, nullptr);
    }
    Order();
    return std::move(tree_);
  }

 private:
  struct TLiveFolder {
    const TDirTreeNode* node;
    std::vector<uint16_t> chain;  // empty for the root
  };

  // The live folders in the order the tree was read, each with the clusters it was read from:
  // the same claims that bounded the tree bound the deleted folders too.
  std::vector<TLiveFolder> ClaimLiveFolders() {
    std::vector<TLiveFolder> folders;
    std::vector<const TDirTreeNode*> pending{image_.Root.get()};
    while (!pending.empty()) {
      const TDirTreeNode* n = pending.back();
      pending.pop_back();
      if (n == nullptr) continue;
      if (n->IsFolder()) {
        TLiveFolder folder{n, {}};
        if (n != image_.Root.get()) {
          for (uint16_t c = n->FirstCluster; ContinuesChain(c) && !claimed_[c]; c = image_.FatEntry(c)) {
            claimed_[c] = true;
            folder.chain.push_back(c);
          }
        }
        folders.push_back(std::move(folder));
      }
      if (n != image_.Root.get()) pending.push_back(n->NextSibling.get());
      pending.push_back(n->FirstChild.get());
    }
    return folders;
  }

  // The folder's slots, and in where the image offset of each piece of them (of each cluster).
  std::vector<uint8_t> LiveSlots(const TLiveFolder& folder, std::vector<uint64_t>& where) const {
    std::vector<uint8_t> slots;
    if (folder.node == image_.Root.get()) {
      const auto rootBytes = static_cast<uint16_t>(image_.Boot.RootEntries * DirEntrySize);
      const int64_t rootOffset = static_cast<int64_t>(image_.DataOffset) - rootBytes;
      if (rootOffset >= 0 && static_cast<uint64_t>(rootOffset) + rootBytes <= size_) {
        slots.assign(layout_.bytes + rootOffset, layout_.bytes + rootOffset + rootBytes);
        where.push_back(static_cast<uint64_t>(rootOffset));
      }
      return slots;
    }
    // A cluster outside the image ends the folder, as it ends it for the tree.
    for (uint16_t c : folder.chain) {
      const uint64_t offset = image_.ClusterOffset(c);
      if (offset + image_.ClusterBytes > size_) break;
      slots.insert(slots.end(), layout_.bytes + offset, layout_.bytes + offset + image_.ClusterBytes);
      where.push_back(offset);
    }
    return slots;
  }

  // The mirror of a live folder in the deleted tree, made with the mirrors above it when missing.
  TDirTreeNode* MirrorOf(const TDirTreeNode* live) {
    std::vector<const TDirTreeNode*> missing;
    const TDirTreeNode* n = live;
    for (; n->Parent != nullptr && mirrors_.count(n) == 0; n = n->Parent) missing.push_back(n);
    TDirTreeNode* parent = n->Parent == nullptr ? tree_.Root.get() : mirrors_.at(n);
    for (size_t i = missing.size(); i-- > 0;) {
      const TDirTreeNode& from = *missing[i];
      parent = Append(parent, CopyOfNode(from));
      mirrors_[&from] = parent;
    }
    return parent;
  }

  TDirTreeNode* Append(TDirTreeNode* parent, std::unique_ptr<TDirTreeNode> node) {
    node->Parent = parent;
    TDirTreeNode* made = node.get();
    TDirTreeNode*& last = lastChild_[parent];
    if (last == nullptr)
      parent->FirstChild = std::move(node);
    else
      last->NextSibling = std::move(node);
    last = made;
    return made;
  }

  // The deleted entries among count slots of one folder: a deleted folder's node, or a live folder.
  // where: the image offsets of the folder's clusters (the root: of the whole of it).
  void ScanFolder(const uint8_t* slots, size_t count, const std::vector<uint64_t>& where, TDirTreeNode* deletedFolder,
                  const TDirTreeNode* liveFolder) {
    const size_t perPiece = where.size() <= 1 ? count : image_.ClusterBytes / DirEntrySize;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* entry = slots + i * DirEntrySize;
      if (entry[0] == EntryEnd) return;
      const uint8_t attr = entry[DirEntryField::Attr];
      if (entry[0] != EntryDeleted || attr == AttrLongName || (attr & AttrVolumeLabel) || IsDotEntry(entry)) continue;
      if (entries_.size() >= MaxDeletedEntries) {
        tree_.MoreNotListed = true;
        return;
      }
      TDirTreeNode* parent = deletedFolder != nullptr ? deletedFolder : MirrorOf(liveFolder);
      Add(slots, i, where[i / perPiece] + (i % perPiece) * DirEntrySize, parent, deletedFolder != nullptr);
    }
  }

  void Add(const uint8_t* slots, size_t at, uint64_t offset, TDirTreeNode* parent, bool inDeletedFolder) {
    const uint8_t* entry = slots + at * DirEntrySize;
    const TRestoredName restored = RestoreName(slots, at);
    uint8_t shortEntry[DirEntrySize];
    std::copy(entry, entry + DirEntrySize, shortEntry);
    shortEntry[0] = restored.firstByte == EntryDeleted ? EntryKanjiE5 : restored.firstByte;

    TDeletedEntry found;
    found.ShortName = ShortName(shortEntry);
    if (!restored.longUnits.empty()) found.LongName = LongNameGbk(image_, restored.longUnits);
    found.EntryOffset = offset;
    found.InDeletedFolder = inDeletedFolder;

    auto node = std::make_unique<TDirTreeNode>();
    node->Name = found.LongName.empty() ? found.ShortName : found.LongName;
    node->Attr = entry[DirEntryField::Attr];
    node->CreateFine = entry[DirEntryField::CreateFine];
    node->CreateStamp = LoadLe32(entry + DirEntryField::CreateTime);
    node->AccessStamp = static_cast<uint32_t>(LoadLe16(entry + DirEntryField::AccessDate)) << 16;
    node->WriteStamp = LoadLe32(entry + DirEntryField::WriteTime);
    node->FirstCluster = LoadLe16(entry + DirEntryField::FirstCluster);
    const uint16_t first = node->FirstCluster;
    if (node->IsFolder()) {
      found.Clusters = 1;
      const bool holds = layout_.Free(first) && HoldsFolder(layout_, first);
      found.FreeClusters = holds ? 1 : 0;
      found.State = holds ? TRecoverability::Recoverable : TRecoverability::Overwritten;
      found.FolderRead = holds && !claimed_[first];
      if (holds) found.Runs.push_back({image_.ClusterOffset(first), image_.ClusterBytes});
      found.RunsSkippingAllocated = found.Runs;
      node->Size = found.FolderRead ? static_cast<int32_t>(image_.ClusterBytes / DirEntrySize) : 0;
      if (found.FolderRead) claimed_[first] = true;
    } else {
      const uint32_t size = LoadLe32(entry + DirEntryField::FileSize);
      node->Size = static_cast<int32_t>(size);
      found.Clusters = ClustersFor(size, image_.ClusterBytes);
      for (uint32_t k = 0; k < found.Clusters && layout_.Inside(first + k); ++k)
        if (layout_.Free(first + k)) ++found.FreeClusters;
      if (size == 0)
        found.State = TRecoverability::Recoverable;
      else if (!layout_.Free(first))
        found.State = TRecoverability::Overwritten;
      else
        found.State = found.FreeClusters == found.Clusters ? TRecoverability::Recoverable : TRecoverability::Partial;
      found.Runs = DeletedFileRuns(image_, size_, first, size, false);
      found.RunsSkippingAllocated = DeletedFileRuns(image_, size_, first, size, true);
    }
    TDirTreeNode* made = Append(parent, std::move(node));
    found.Node = made;
    if (found.FolderRead) pending_.emplace_back(made, first);
    entries_.emplace(made, std::move(found));
  }

  void Order() {
    tree_.Entries.reserve(entries_.size());
    ForEachInListOrder(tree_.Root.get(), [this](const TDirTreeNode& n) {
      if (auto it = entries_.find(&n); it != entries_.end()) tree_.Entries.push_back(std::move(it->second));
    });
  }

  const TFloppyImg& image_;
  TLayout layout_;
  size_t size_;
  std::vector<bool> claimed_;
  TDeletedTree tree_;
  std::unordered_map<const TDirTreeNode*, TDirTreeNode*> mirrors_;
  std::unordered_map<TDirTreeNode*, TDirTreeNode*> lastChild_;
  std::unordered_map<const TDirTreeNode*, TDeletedEntry> entries_;
  std::vector<std::pair<TDirTreeNode*, uint16_t>> pending_;
};
}  // namespace

const char* RecoverabilityName(TRecoverability state) {
  switch (state) {
    case TRecoverability::Recoverable:
      return "recoverable";
    case TRecoverability::Partial:
      return "partial";
    case TRecoverability::Overwritten:
      return "overwritten";
  }
  return "overwritten";
}

std::vector<TByteRun> DeletedFileRuns(const TFloppyImg& image, uint64_t imageSize, uint16_t firstCluster,
                                      uint32_t size, bool skipAllocated) {
  std::vector<TByteRun> runs;
  const TLayout layout = LayoutOf(image, nullptr, static_cast<size_t>(std::min<uint64_t>(imageSize, SIZE_MAX)));
  // Nothing of a file whose first cluster is used again or lies outside is known to be its own.
  if (size == 0 || !layout.Free(firstCluster)) return runs;
  uint64_t remaining = size;
  for (uint32_t c = firstCluster; remaining > 0 && layout.Inside(c); ++c) {
    if (skipAllocated && !layout.Free(c)) continue;
    const uint64_t length = std::min<uint64_t>(remaining, image.ClusterBytes);
    const uint64_t offset = image.ClusterOffset(static_cast<uint16_t>(c));
    if (!runs.empty() && runs.back().Offset + runs.back().Length == offset)
      runs.back().Length += length;
    else
      runs.push_back({offset, length});
    remaining -= length;
  }
  return runs;
}

TDeletedTree FindDeletedEntries(const TFloppyImg& image, const uint8_t* imageBytes, size_t size) {
  return TFinder(image, imageBytes, size).Run();
}

std::unique_ptr<TDirTreeNode> CopyOfNode(const TDirTreeNode& from) {
  auto node = std::make_unique<TDirTreeNode>();
  node->Name = from.Name;
  node->Attr = from.Attr;
  node->Size = from.Size;
  node->CreateFine = from.CreateFine;
  node->CreateStamp = from.CreateStamp;
  node->AccessStamp = from.AccessStamp;
  node->WriteStamp = from.WriteStamp;
  node->FirstCluster = from.FirstCluster;
  return node;
}

std::vector<uint8_t> VolumeReachBytes(const TFloppyImg& image) {
  const int64_t reach = static_cast<int64_t>(std::max(image.DataOffset, 0)) +
                        static_cast<int64_t>(LastChainCluster) * image.ClusterBytes;
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(std::min(HandleSize(image.ImageHandle), reach), 0)));
  bytes.resize(ReadAt(image.ImageHandle, 0, bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace dravik
