// The folders of a volume as slots of 32 bytes: the root's fixed region or a subfolder's chain of
// clusters, the entries found there (long name, short name, fields), and the free slots a change takes.
#include "author/DirectorySlots.h"

#include <cstring>

#include "author/NameMatch.h"
#include "author/ShortNames.h"
#include "fat/DirEntry.h"
#include "fat/DirTreeNode.h"
#include "platform/GbkText.h"
#include "platform/Utf16Text.h"

namespace dravik {

namespace {
constexpr uint8_t LongOrderMask = 0x1F;
constexpr uint16_t LongNameEnd = 0x0000;
constexpr uint16_t LongNamePad = 0xFFFF;

uint32_t SlotsPerCluster(const TVolume& volume) { return volume.ClusterBytes / DirEntrySize; }

// The 11 name bytes as stored (a first byte 0xE5 as EntryKanjiE5): what the checksum covers.
std::string StoredNameBytes(const uint8_t* entry) {
  return std::string(reinterpret_cast<const char*>(entry + DirEntryField::Name), ShortNameBytes);
}

// The 11 name bytes as the folder's lookup of taken names keeps them: case ignored, and a first
// byte EntryKanjiE5 the 0xE5 it stands for, so that either form finds the other.
std::string TakenKey(std::string_view name11) {
  std::string key = FoldShortName(name11);
  if (!key.empty() && static_cast<uint8_t>(key[0]) == EntryKanjiE5) key[0] = static_cast<char>(EntryDeleted);
  return key;
}

// A long-name run being read: it must count down to 1 with one checksum, and then belongs to the
// 8.3 entry right after it whose checksum it carries.
struct TRunReader {
  bool open = false;
  uint32_t first = 0;
  uint8_t expected = 0;  // the order the next entry must have
  uint8_t checksum = 0;
  std::u16string units;

  void Take(const uint8_t* entry, uint32_t slot) {
    const uint8_t order = entry[LongEntryField::Order];
    const uint8_t place = order & LongOrderMask;
    const uint8_t sum = entry[LongEntryField::Checksum];
    if (order & LongEntryLastFlag) {
      open = place >= 1 && place <= LongRunLast - LongEntryLastFlag;
      first = slot;
      checksum = sum;
      units.assign(static_cast<size_t>(place) * LongNameUnitsPerEntry, LongNamePad);
    } else if (!open || place != expected || sum != checksum) {
      open = false;
      return;
    }
    if (!open) return;
    for (size_t k = 0; k < LongNameUnitsPerEntry; ++k)
      units[(place - 1u) * LongNameUnitsPerEntry + k] = static_cast<char16_t>(LoadLe16(entry + LongNameUnitOffsets[k]));
    expected = static_cast<uint8_t>(place - 1);
  }

  // The name, when the run is whole and belongs to the 8.3 entry of these name bytes.
  bool Finish(const std::string& name11, std::u16string& name) {
    const bool whole = open && expected == 0 && LongNameChecksum(name11) == checksum;
    open = false;
    if (!whole) return false;
    const size_t end = units.find(static_cast<char16_t>(LongNameEnd));
    name = units.substr(0, end);
    return !name.empty();
  }
};
}  // namespace

bool TFolderEntry::IsFolder() const { return (Attr & AttrDirectory) != 0; }

std::string TFolderEntry::DisplayName() const {
  return LongName.empty() ? GbkToUtf8(ShortName) : Utf16ToUtf8(LongName);
}

uint8_t* SlotAt(TVolume& volume, const TFolderSlots& folder, uint32_t slot) {
  return const_cast<uint8_t*>(SlotAt(static_cast<const TVolume&>(volume), folder, slot));
}

const uint8_t* SlotAt(const TVolume& volume, const TFolderSlots& folder, uint32_t slot) {
  if (folder.IsRoot) return volume.Bytes.data() + volume.RootOffset + static_cast<size_t>(slot) * DirEntrySize;
  const uint32_t perCluster = SlotsPerCluster(volume);
  return ClusterData(volume, folder.Clusters[slot / perCluster]) + (slot % perCluster) * DirEntrySize;
}

TFolderSlots NewFolderSlots() {
  TFolderSlots folder;
  folder.EndSlot = 2;  // "." and ".."
  folder.FirstUnusedSlot = 2;
  return folder;
}

std::string ReadFolder(const TVolume& volume, uint16_t firstCluster, TFolderSlots& folder) {
  folder = TFolderSlots{};
  folder.IsRoot = firstCluster == 0;
  folder.FirstCluster = firstCluster;
  if (folder.IsRoot) {
    folder.SlotCount = volume.Boot.RootEntries;
  } else {
    if (!FollowChain(volume, firstCluster, folder.Clusters))
      return "the cluster chain of a folder (from cluster " + std::to_string(firstCluster) + ") is damaged";
    folder.SlotCount = static_cast<uint32_t>(folder.Clusters.size()) * SlotsPerCluster(volume);
    if (folder.SlotCount > MaxFolderSlots)
      return "a folder (from cluster " + std::to_string(firstCluster) + ") is too long";
  }
  folder.EndSlot = folder.SlotCount;
  TRunReader run;
  for (uint32_t slot = 0; slot < folder.SlotCount; ++slot) {
    const uint8_t* entry = SlotAt(volume, folder, slot);
    const uint8_t first = entry[0];
    if (first == EntryEnd) {
      folder.EndSlot = slot;
      break;
    }
    if (first == EntryDeleted) {
      run.open = false;
      if (!folder.DeletedRuns.empty() && folder.DeletedRuns.back().First + folder.DeletedRuns.back().Count == slot)
        ++folder.DeletedRuns.back().Count;
      else
        folder.DeletedRuns.push_back({slot, 1});
      continue;
    }
    const uint8_t attr = entry[DirEntryField::Attr];
    if (attr == AttrLongName) {
      run.Take(entry, slot);
      continue;
    }
    if (first == EntryDot) {
      run.open = false;
      continue;
    }
    const std::string name11 = StoredNameBytes(entry);
    if (attr & AttrVolumeLabel) {
      run.open = false;
      if (folder.IsRoot && folder.LabelSlot == UINT32_MAX) folder.LabelSlot = slot;
      continue;
    }
    TFolderEntry found;
    found.ShortSlot = slot;
    found.RunSlot = run.Finish(name11, found.LongName) ? run.first : slot;
    found.Name11 = name11;
    found.ShortName = ShortName(entry);
    found.Attr = attr;
    found.FirstCluster = LoadLe16(entry + DirEntryField::FirstCluster);
    found.Size = LoadLe32(entry + DirEntryField::FileSize);
    IndexEntry(folder, std::move(found));
  }
  folder.FirstUnusedSlot = folder.EndSlot;
  return {};
}

size_t IndexEntry(TFolderSlots& folder, TFolderEntry entry) {
  const size_t index = folder.Entries.size();
  if (!entry.LongName.empty()) folder.ByLongName.emplace(FoldLongName(entry.LongName), index);
  folder.ByShortName.emplace(FoldLongName(Utf16Of(GbkToUtf8(entry.ShortName))), index);
  folder.TakenShortNames.insert(TakenKey(entry.Name11));
  folder.Entries.push_back(std::move(entry));
  return index;
}

size_t FindEntry(const TFolderSlots& folder, std::string_view utf8Name) {
  // Windows looks names up without their trailing dots and blanks, as it stores them.
  while (!utf8Name.empty() && (utf8Name.back() == '.' || utf8Name.back() == ' ')) utf8Name.remove_suffix(1);
  const std::u16string key = FoldLongName(Utf16Of(utf8Name));
  if (auto it = folder.ByLongName.find(key); it != folder.ByLongName.end()) return it->second;
  // An 8.3 name also names its entry, and stands for the long name of an entry that has none.
  if (auto it = folder.ByShortName.find(key); it != folder.ByShortName.end()) return it->second;
  return SIZE_MAX;
}

bool ShortNameTaken(const TFolderSlots& folder, std::string_view name11) {
  return folder.TakenShortNames.count(TakenKey(name11)) != 0;
}

bool SameShortName(std::string_view a, std::string_view b) { return TakenKey(a) == TakenKey(b); }

bool TakeSlots(TFolderSlots& folder, uint32_t count, uint32_t& first) {
  if (folder.EndSlot + count <= folder.SlotCount) {
    first = folder.EndSlot;
    folder.EndSlot += count;
    return true;
  }
  size_t& cursor = folder.RunCursor[count];
  while (cursor < folder.DeletedRuns.size() && folder.DeletedRuns[cursor].Count < count) ++cursor;
  if (cursor < folder.DeletedRuns.size()) {
    TSlotRun& run = folder.DeletedRuns[cursor];
    first = run.First;
    run.First += count;
    run.Count -= count;
    return true;
  }
  if (folder.IsRoot || folder.EndSlot + count > MaxFolderSlots) return false;
  first = folder.EndSlot;
  folder.EndSlot += count;
  return true;
}

uint32_t ClustersToGrow(const TVolume& volume, const TFolderSlots& folder) {
  if (folder.IsRoot || folder.EndSlot <= folder.SlotCount) return 0;
  const uint32_t perCluster = SlotsPerCluster(volume);
  return (folder.EndSlot - folder.SlotCount + perCluster - 1) / perCluster;
}

bool GrowFolder(TVolume& volume, TFolderSlots& folder, TClusterCursor& cursor) {
  const uint32_t count = ClustersToGrow(volume, folder);
  if (count == 0) return true;
  std::vector<uint16_t> taken;
  if (!cursor.Take(volume, count, folder.Clusters.empty() ? 0 : folder.Clusters.back(), taken)) return false;
  if (folder.Clusters.empty()) folder.FirstCluster = taken.front();
  folder.Clusters.insert(folder.Clusters.end(), taken.begin(), taken.end());
  folder.SlotCount += count * SlotsPerCluster(volume);
  return true;
}

TFolderEntry PlannedEntry(uint32_t runSlot, uint32_t shortSlot, std::u16string longName, const std::string& name11,
                          uint8_t attr) {
  uint8_t entry[DirEntrySize] = {};
  StoreEntryName(entry, name11);
  TFolderEntry planned;
  planned.RunSlot = runSlot;
  planned.ShortSlot = shortSlot;
  planned.LongName = std::move(longName);
  planned.Name11 = StoredNameBytes(entry);
  planned.ShortName = ShortName(entry);
  planned.Attr = attr;
  planned.Planned = true;
  return planned;
}

uint32_t SlotsForName(const std::u16string& longName) {
  return 1 + static_cast<uint32_t>((longName.size() + LongNameUnitsPerEntry - 1) / LongNameUnitsPerEntry);
}

void WriteEntryRun(TVolume& volume, const TFolderSlots& folder, uint32_t first, const std::u16string& longName,
                   const uint8_t* shortEntry) {
  const uint32_t longSlots = longName.empty() ? 0 : SlotsForName(longName) - 1;
  const uint8_t checksum = LongNameChecksum(StoredNameBytes(shortEntry));
  // The run stands in reverse: the entry with the end of the name first, flagged, down to order 1.
  for (uint32_t k = 0; k < longSlots; ++k) {
    const uint32_t order = longSlots - k;
    uint8_t* entry = SlotAt(volume, folder, first + k);
    std::memset(entry, 0, DirEntrySize);
    entry[LongEntryField::Order] = static_cast<uint8_t>(order | (k == 0 ? LongEntryLastFlag : 0));
    entry[LongEntryField::Attr] = AttrLongName;
    entry[LongEntryField::Checksum] = checksum;
    for (size_t u = 0; u < LongNameUnitsPerEntry; ++u) {
      const size_t at = (order - 1) * LongNameUnitsPerEntry + u;
      const uint16_t unit = at < longName.size() ? longName[at] : (at == longName.size() ? LongNameEnd : LongNamePad);
      StoreLe16(entry + LongNameUnitOffsets[u], unit);
    }
  }
  const uint32_t shortSlot = first + longSlots;
  std::memcpy(SlotAt(volume, folder, shortSlot), shortEntry, DirEntrySize);
  // Past the end of the entries a reader stops at the first byte 0: a tail that held anything
  // else (left by another system) must not come back to life behind the new entry.
  const uint32_t next = shortSlot + 1;
  if (next < folder.SlotCount && next >= folder.FirstUnusedSlot && next >= folder.EndSlot)
    std::memset(SlotAt(volume, folder, next), 0, DirEntrySize);
}

void MarkEntryDeleted(TVolume& volume, const TFolderSlots& folder, const TFolderEntry& entry) {
  for (uint32_t slot = entry.RunSlot; slot <= entry.ShortSlot; ++slot) SlotAt(volume, folder, slot)[0] = EntryDeleted;
}

}  // namespace dravik
