// The 8.3 names of the directory tree's nodes, found again in their folders' entries (the tree
// keeps the name a listing shows, the long one where there is one), and the root's bytes.
#include "catalog/EntryNames.h"

#include <bitset>

#include "fat/DirEntry.h"
#include "fat/FatChain.h"

namespace dravik {

namespace {
// Whether the entry is one that the tree makes a node of, and is that node: the tree skips the
// same entries (deleted, long-name, label, dot entries and empty names) and keeps the fields.
bool IsNodeEntry(const uint8_t* entry) {
  const uint8_t attr = entry[DirEntryField::Attr];
  return entry[0] != EntryDeleted && entry[0] != EntryDot && attr != AttrLongName && (attr & AttrVolumeLabel) == 0 &&
         !ShortName(entry).empty();
}

bool EntryIsNode(const uint8_t* entry, const TDirTreeNode& node) {
  if (entry[DirEntryField::Attr] != node.Attr) return false;
  if (LoadLe16(entry + DirEntryField::FirstCluster) != node.FirstCluster) return false;
  if (LoadLe32(entry + DirEntryField::WriteTime) != node.WriteStamp) return false;
  // A folder's size in the tree is its count of slots, not the entry's field.
  return node.IsFolder() || LoadLe32(entry + DirEntryField::FileSize) == static_cast<uint32_t>(node.Size);
}

void MatchChildren(const TDirTreeNode& folder, const std::vector<uint8_t>& entries, TEntryNames& names) {
  const TDirTreeNode* child = folder.FirstChild.get();
  for (size_t at = 0; child != nullptr && at + DirEntrySize <= entries.size(); at += DirEntrySize) {
    const uint8_t* entry = entries.data() + at;
    if (entry[0] == EntryEnd) break;
    if (!IsNodeEntry(entry) || !EntryIsNode(entry, *child)) continue;
    names.ShortNames[child] = ShortName(entry);
    child = child->NextSibling.get();
  }
}
}  // namespace

TEntryNames FindEntryNames(const TFloppyImg& image) {
  TEntryNames names;
  if (!image.Root) return names;
  const TBootParams& boot = image.Boot;
  const uint64_t rootOffset =
      uint64_t{boot.ReservedSectors} * boot.BytesPerSector + uint64_t{boot.FatCount} * image.FatBytes;
  // Kept to 16 bits as the session keeps it.
  const auto rootBytes = static_cast<uint16_t>(boot.RootEntries * DirEntrySize);
  names.RootEntries.assign(rootBytes, 0);
  names.RootEntries.resize(ReadAt(image.ImageHandle, rootOffset, names.RootEntries.data(), rootBytes));
  MatchChildren(*image.Root, names.RootEntries, names);

  std::bitset<LastChainCluster + 1> claimed;
  std::vector<uint8_t> entries;
  std::vector<const TDirTreeNode*> pending{image.Root.get()};
  while (!pending.empty()) {
    const TDirTreeNode* folder = pending.back();
    pending.pop_back();
    for (const TDirTreeNode* child = folder->FirstChild.get(); child != nullptr; child = child->NextSibling.get()) {
      if (!child->IsFolder()) continue;
      pending.push_back(child);
      entries.clear();
      for (uint16_t c = child->FirstCluster; ContinuesChain(c) && !claimed[c] && image.ClusterBytes > 0;
           c = image.FatEntry(c)) {
        claimed[c] = true;
        const size_t at = entries.size();
        entries.resize(at + image.ClusterBytes, 0);
        ReadAt(image.ImageHandle, image.ClusterOffset(c), entries.data() + at, image.ClusterBytes);
      }
      MatchChildren(*child, entries, names);
    }
  }
  return names;
}

}  // namespace dravik
