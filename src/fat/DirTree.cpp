// The directory tree of a FAT12 volume: FAT entries, cluster offsets and the scan of the root
// and every subdirectory into TDirTreeNode records, long names included.
#include <algorithm>
#include <vector>

#include "fat/DirEntry.h"
#include "fat/FatChain.h"
#include "fat/LongName.h"
#include "session/FloppyImg.h"

namespace dravik {

namespace {
// One directory being scanned; a stack of these stands in for recursion into subdirectories.
struct TScan {
  TDirTreeNode* dir;
  std::vector<uint8_t> entries;
  size_t count;  // slots that belong to the directory and lie in the buffer
  size_t slot = 0;
  TDirTreeNode* lastChild = nullptr;
};

const uint8_t* Slot(const TScan& scan, size_t i) { return scan.entries.data() + i * DirEntrySize; }
uint8_t FirstByte(const TScan& scan, size_t i) { return Slot(scan, i)[0]; }
uint8_t AttrByte(const TScan& scan, size_t i) { return Slot(scan, i)[DirEntryField::Attr]; }

TScan StartScan(TDirTreeNode* dir, std::vector<uint8_t> entries) {
  TScan scan{dir, std::move(entries), 0};
  scan.count = std::min(static_cast<size_t>(std::max(dir->Size, 0)), scan.entries.size() / DirEntrySize);
  // The dot and dot-dot entries of a subdirectory lead it.
  while (scan.slot < scan.count && FirstByte(scan, scan.slot) == EntryDot) ++scan.slot;
  return scan;
}
}  // namespace

uint32_t TFloppyImg::ClusterOffset(uint16_t Cluster) const {
  return static_cast<uint32_t>(Cluster - 2) * ClusterBytes + static_cast<uint32_t>(DataOffset);
}

uint16_t TFloppyImg::FatEntry(uint16_t Cluster) const { return Fat12Entry(Fat, Cluster); }

void TFloppyImg::BuildDirTree(TDirTreeNode* Dir, const std::vector<uint8_t>& Entries, THandle Image) {
  // A cluster serves one folder only. A chain that comes back to a cluster it passed, or that
  // reaches one of an earlier folder (itself, an ancestor or a cross-link), ends there; without
  // this a damaged volume could describe an endless or exponentially large tree.
  std::vector<bool> claimed(LastChainCluster + 1, false);
  const int64_t imageSize = HandleSize(Image);
  const size_t slotsPerCluster = ClusterBytes / DirEntrySize;

  auto readSubdirectory = [&](TDirTreeNode& node) {
    std::vector<uint16_t> chain;
    for (uint16_t c = node.FirstCluster; ContinuesChain(c) && !claimed[c]; c = FatEntry(c)) {
      claimed[c] = true;
      chain.push_back(c);
    }
    std::vector<uint8_t> buffer;
    size_t slots = 0;
    bool pastEnd = false;
    // Clusters that follow each other in the image are read together: one call for a folder
    // written in one piece.
    size_t runStart = 0;
    uint64_t runOffset = 0;
    auto readRun = [&] {
      if (buffer.size() > runStart) ReadAt(Image, runOffset, buffer.data() + runStart, buffer.size() - runStart);
    };
    for (uint16_t c : chain) {
      uint32_t offset = ClusterOffset(c);
      // A cluster wholly beyond the end of the file would read as zeros, which end the scan:
      // it is counted but needs no memory.
      pastEnd = pastEnd || imageSize < 0 || offset >= static_cast<uint64_t>(imageSize);
      if (!pastEnd) {
        const size_t at = buffer.size();
        if (at == runStart || offset != runOffset + (at - runStart)) {
          readRun();
          runStart = at;
          runOffset = offset;
        }
        buffer.resize(at + ClusterBytes, 0);
      }
      slots += slotsPerCluster;
    }
    readRun();
    node.Size = static_cast<int32_t>(slots);
    return buffer;
  };

  auto longName = [&](const TScan& scan, size_t opening, size_t n) {
    std::u16string units;
    units.reserve(n * LongNameUnitsPerEntry);
    for (size_t k = opening + n; k-- > opening;) AppendLongNameUnits(units, Slot(scan, k));
    return LongNameGbk(*this, units);
  };

  std::vector<TScan> stack;
  stack.push_back(StartScan(Dir, Entries));
  while (!stack.empty()) {
    TScan& scan = stack.back();
    bool descended = false;
    while (!descended && scan.slot < scan.count && FirstByte(scan, scan.slot) != EntryEnd) {
      // Deleted long-name entries and the rest of a run that lost its opening entry.
      while (scan.slot < scan.count && AttrByte(scan, scan.slot) == AttrLongName &&
             (FirstByte(scan, scan.slot) < LongRunFirst || FirstByte(scan, scan.slot) > LongRunLast))
        ++scan.slot;
      if (scan.slot >= scan.count) break;

      std::string name;
      if (AttrByte(scan, scan.slot) == AttrLongName) {
        size_t n = FirstByte(scan, scan.slot) - 0x40u;
        if (scan.slot + n >= scan.count) break;  // the 8.3 entry would lie outside the directory
        name = longName(scan, scan.slot, n);
        scan.slot += n;
      }
      const uint8_t* entry = Slot(scan, scan.slot);
      // A long name GBK cannot show would hide the file, or give it another's name: use the 8.3 name.
      if (name.empty()) name = ShortName(entry);
      const uint8_t attr = entry[DirEntryField::Attr];
      ++scan.slot;
      if ((attr & AttrVolumeLabel) || name.empty() || entry[0] == EntryDeleted) continue;

      auto node = std::make_unique<TDirTreeNode>();
      node->Parent = scan.dir;
      node->Name = std::move(name);
      node->Attr = attr;
      node->Size = static_cast<int32_t>(LoadLe32(entry + DirEntryField::FileSize));
      node->CreateFine = entry[DirEntryField::CreateFine];
      node->CreateStamp = LoadLe32(entry + DirEntryField::CreateTime);
      node->AccessStamp = static_cast<uint32_t>(LoadLe16(entry + DirEntryField::AccessDate)) << 16;
      node->WriteStamp = LoadLe32(entry + DirEntryField::WriteTime);
      node->FirstCluster = LoadLe16(entry + DirEntryField::FirstCluster);
      TDirTreeNode* made = node.get();
      if (scan.lastChild == nullptr)
        scan.dir->FirstChild = std::move(node);
      else
        scan.lastChild->NextSibling = std::move(node);
      scan.lastChild = made;

      if (made->IsFolder()) {
        std::vector<uint8_t> buffer = readSubdirectory(*made);
        stack.push_back(StartScan(made, std::move(buffer)));  // invalidates scan
        descended = true;
      }
    }
    if (!descended) stack.pop_back();
  }
}

}  // namespace dravik
