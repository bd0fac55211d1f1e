// The folders of a volume as slots of 32 bytes: the root's fixed region or a subfolder's chain of
// clusters, the entries found there (long name, short name, fields), and the free slots a change takes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "author/ClusterChains.h"
#include "author/Volume.h"

namespace dravik {

// A folder holds at most this many slots (2 MiB of entries).
constexpr uint32_t MaxFolderSlots = 65536;
// A long name of 255 units takes 20 long-name entries.
constexpr uint32_t MaxRunSlots = 21;

// A live entry of a folder: its long-name run (when it has a whole one) and its 8.3 entry.
struct TFolderEntry {
  uint32_t RunSlot = 0;     // the first slot of the long-name run, or ShortSlot
  uint32_t ShortSlot = 0;   // the 8.3 entry
  std::u16string LongName;  // empty when the entry has none
  std::string Name11;       // the 11 name bytes as stored (a first byte 0xE5 as EntryKanjiE5)
  std::string ShortName;    // GBK, "NAME.EXT"
  uint8_t Attr = 0;
  uint16_t FirstCluster = 0;
  uint32_t Size = 0;
  bool Planned = false;  // about to be written by the change being planned
  bool IsFolder() const;
  // The name to show: the long name, else the short one (UTF-8).
  std::string DisplayName() const;
};

struct TSlotRun {
  uint32_t First = 0;
  uint32_t Count = 0;
};

struct TFolderSlots {
  bool IsRoot = false;
  uint16_t FirstCluster = 0;        // 0 for the root and for a folder not yet given clusters
  std::vector<uint16_t> Clusters;   // the chain of a subfolder
  uint32_t SlotCount = 0;           // slots the folder has on the volume now
  uint32_t EndSlot = 0;             // slots in use or promised: the tail past it is free
  uint32_t FirstUnusedSlot = 0;     // where the never-used tail started when the folder was read
  uint32_t LabelSlot = UINT32_MAX;  // the volume label's entry in the root
  std::vector<TFolderEntry> Entries;
  std::vector<TSlotRun> DeletedRuns;  // runs of deleted slots before the tail, ascending
  // For each run length, the first deleted run that may still be long enough: runs only shrink.
  std::array<size_t, MaxRunSlots + 1> RunCursor{};
  std::unordered_map<std::u16string, size_t> ByLongName;   // folded long name -> entry
  std::unordered_map<std::u16string, size_t> ByShortName;  // folded "NAME.EXT" (from GBK) -> entry
  std::unordered_set<std::string> TakenShortNames;         // folded 11 name bytes
};

// Reads the folder whose first cluster is given (0: the root). An error text when its chain is
// damaged.
std::string ReadFolder(const TVolume& volume, uint16_t firstCluster, TFolderSlots& folder);

// A folder about to be made: its "." and ".." promised, no clusters yet.
TFolderSlots NewFolderSlots();

// The entry that name (UTF-8) names in the folder: its long name or short name, case ignored as
// Windows does. SIZE_MAX when none.
size_t FindEntry(const TFolderSlots& folder, std::string_view utf8Name);

// Records an entry (read, or about to be written) in the folder's lookups; returns its index.
size_t IndexEntry(TFolderSlots& folder, TFolderEntry entry);

// Whether the 11 name bytes are used by an entry of the folder (case ignored).
bool ShortNameTaken(const TFolderSlots& folder, std::string_view name11);

// Whether two sets of 11 name bytes name the same entry (case ignored, 0xE5 in either form).
bool SameShortName(std::string_view a, std::string_view b);

// Promises count consecutive free slots: the never-used tail first, so that deleted entries stay
// for recovery tools as long as there is other room, then deleted runs, then new clusters of a
// subfolder. False when the root (or a subfolder at its limit) has no such run.
bool TakeSlots(TFolderSlots& folder, uint32_t count, uint32_t& first);

// Clusters a subfolder must grow by to hold the slots promised.
uint32_t ClustersToGrow(const TVolume& volume, const TFolderSlots& folder);

// Gives the folder the clusters its promised slots need (a new folder its first ones), zeroed.
bool GrowFolder(TVolume& volume, TFolderSlots& folder, TClusterCursor& cursor);

// The 32 bytes of a slot.
uint8_t* SlotAt(TVolume& volume, const TFolderSlots& folder, uint32_t slot);
const uint8_t* SlotAt(const TVolume& volume, const TFolderSlots& folder, uint32_t slot);

// Writes an entry at first: the long-name entries of longName (none when empty) and then the
// 8.3 entry shortEntry (32 bytes, name included), as Windows writes them.
void WriteEntryRun(TVolume& volume, const TFolderSlots& folder, uint32_t first, const std::u16string& longName,
                   const uint8_t* shortEntry);

// Marks an entry deleted as DOS does: 0xE5 on its 8.3 entry and every entry of its long-name run.
void MarkEntryDeleted(TVolume& volume, const TFolderSlots& folder, const TFolderEntry& entry);

// A new entry as the folder's lookups know it, before it is written.
TFolderEntry PlannedEntry(uint32_t runSlot, uint32_t shortSlot, std::u16string longName, const std::string& name11,
                          uint8_t attr);

// Slots an entry of this long name takes.
uint32_t SlotsForName(const std::u16string& longName);

}  // namespace dravik
