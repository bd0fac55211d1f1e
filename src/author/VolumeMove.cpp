// Moving and renaming an entry of a volume: a new entry with a fresh short name in the target
// folder, the old one marked deleted, and a moved folder's ".." pointed at its new parent.
#include <algorithm>
#include <cstring>

#include "author/ShortNames.h"
#include "author/VolumeEdit.h"
#include "author/VolumePaths.h"
#include "fat/DirEntry.h"
#include "fat/DirTreeNode.h"
#include "platform/Utf16Text.h"

namespace dravik {

namespace {
// A folder's second slot, after ".", holds its ".." entry; MoveEntry checks that slot begins with
// two dots before it rewrites its first cluster.
constexpr uint32_t DotDotSlot = 1;

// Two separate reads of one folder count as the same folder when the root flag and the first
// cluster match.
bool SameFolder(const TFolderSlots& a, const TFolderSlots& b) {
  return a.IsRoot == b.IsRoot && a.FirstCluster == b.FirstCluster;
}

// Where an entry goes: the folder, its path, the folders above it and the name it takes there.
struct TMoveTarget {
  TFolderSlots Folder;
  // The first clusters of the folders above the target and of the target itself, so MoveEntry can
  // refuse to move a folder into its own subtree.
  std::vector<uint16_t> Ancestors;
  std::string FolderText;
  std::string Name;
};

// Picks one of four cases. An empty path means the root, and the entry keeps its name. A missing
// last part means the parent folder under that new name. The moved entry itself under another
// spelling means a rename. An existing folder means the entry moves into it under its own name. An
// existing file is an error.
std::string FindTarget(const TVolume& volume, const std::string& to, const TPathEntry& from, TMoveTarget& target) {
  const TFolderEntry& moved = from.Folder.Entries[from.Index];
  const std::vector<std::string> parts = PathParts(to);
  if (parts.empty()) {
    target.FolderText = PathText(parts, 0);
    target.Name = moved.DisplayName();
    return OpenFolderPath(volume, parts, 0, target.Folder, target.Ancestors);
  }
  TPathEntry found;
  if (std::string error = OpenEntryPath(volume, to, found); !error.empty()) return error;
  target.FolderText = PathText(found.Parts, found.Parts.size() - 1);
  target.Name = found.Parts.back();
  target.Ancestors = found.Ancestors;
  // For example, "\DOCS\NEW.TXT" with no NEW.TXT in \DOCS gives folder \DOCS and name "NEW.TXT".
  if (found.Index == SIZE_MAX) {
    target.Folder = std::move(found.Folder);
    return {};
  }
  const TFolderEntry& there = found.Folder.Entries[found.Index];
  // The entry itself under another spelling: a rename that changes the case of letters.
  if (SameFolder(found.Folder, from.Folder) && there.ShortSlot == moved.ShortSlot) {
    target.Folder = std::move(found.Folder);
    return {};
  }
  if (!there.IsFolder()) return PathText(found.Parts, found.Parts.size()) + ": already in the image";
  // The cluster is checked against the folders above before it is read, so a looping entry stops
  // here instead of being opened.
  for (uint16_t above : found.Ancestors)
    if (there.FirstCluster == above)
      return PathText(found.Parts, found.Parts.size()) + ": the folder's entry points to a folder above it";
  target.FolderText = PathText(found.Parts, found.Parts.size());
  target.Name = moved.DisplayName();
  // The target folder's own cluster joins the chain, so moving a folder into itself is caught like
  // moving it below itself.
  target.Ancestors.push_back(there.FirstCluster);
  return ReadFolder(volume, there.FirstCluster, target.Folder);
}
}  // namespace

std::string MoveEntry(TVolume& volume, const std::string& from, const std::string& to) {
  TPathEntry source;
  if (std::string error = OpenEntryPath(volume, from, source); !error.empty()) return error;
  const std::string fromText = PathText(source.Parts, source.Parts.size());
  if (source.Index == SIZE_MAX) return fromText + ": not in the image";
  const TFolderEntry moved = source.Folder.Entries[source.Index];
  TMoveTarget target;
  if (std::string error = FindTarget(volume, to, source, target); !error.empty()) return error;
  const std::string toText = (target.FolderText == "\\" ? "" : target.FolderText) + "\\" + target.Name;
  const bool sameFolder = SameFolder(target.Folder, source.Folder);

  // A case-change rename passes this check, because its name differs from the display name.
  if (sameFolder && target.Name == moved.DisplayName()) return fromText + " is already in " + target.FolderText;
  TFolderSlots own;
  if (moved.IsFolder()) {
    if (std::find(target.Ancestors.begin(), target.Ancestors.end(), moved.FirstCluster) != target.Ancestors.end())
      return fromText + ": a folder cannot move into itself or a folder below it";
    if (std::string error = ReadFolder(volume, moved.FirstCluster, own); !error.empty()) return fromText + ": " + error;
    // Slot 1 must exist and start with two dots; otherwise there is no ".." to repoint.
    if (own.SlotCount <= DotDotSlot || SlotAt(volume, own, DotDotSlot)[0] != EntryDot ||
        SlotAt(volume, own, DotDotSlot)[1] != EntryDot)
      return fromText + ": the folder has no \"..\" entry";
  }

  // The moved entry gives up its short name: in its own folder it may take the same one again.
  TFolderSlots& folder = target.Folder;
  // This first pass treats no short name as taken. It only checks the name and yields its long
  // form, so a clash is found before any short name is chosen.
  const TNaming checked = NameEntry(target.Name, [](const TShortName&) { return false; });
  if (!checked.Error.empty()) return toText + ": " + checked.Error;
  const size_t clash = FindEntry(folder, Utf16ToUtf8(checked.LongName));
  // A clash with the moved entry itself, in its own folder, is the case-change rename and is
  // allowed.
  if (clash != SIZE_MAX && !(sameFolder && folder.Entries[clash].ShortSlot == moved.ShortSlot))
    return toText + ": already in the image";
  const TNaming naming = NameEntry(target.Name, [&](const TShortName& name) {
    return ShortNameTaken(folder, name) && !(sameFolder && SameShortName(name, moved.Name11));
  });
  if (!naming.Error.empty()) return toText + ": " + naming.Error;
  std::u16string longName = naming.NeedsLongName ? naming.LongName : std::u16string();
  // The long-name slots plus the short entry when a long name is needed, otherwise the short entry
  // alone.
  const uint32_t count = naming.NeedsLongName ? SlotsForName(longName) : 1;
  uint32_t first = 0;
  if (!TakeSlots(folder, count, first))
    return toText + (folder.IsRoot ? ": root directory full" : ": the folder holds no more entries");
  // Counting the clusters first lets a full image fail before GrowFolder changes anything.
  if (ClustersToGrow(volume, folder) > FreeClusterCount(volume)) return toText + ": image full";

  TClusterCursor cursor;
  if (!GrowFolder(volume, folder, cursor)) return toText + ": image full";
  uint8_t shortEntry[DirEntrySize];
  // Copying the old short entry keeps its attributes, stamps, first cluster and size, and only the
  // name is replaced.
  std::memcpy(shortEntry, SlotAt(volume, source.Folder, moved.ShortSlot), DirEntrySize);
  StoreEntryName(shortEntry, naming.ShortName);
  WriteEntryRun(volume, folder, first, longName, shortEntry);
  // The old entry is marked deleted only after the new one is written.
  MarkEntryDeleted(volume, source.Folder, moved);
  // The ".." entry needs the new parent's cluster only when the parent changes; a rename in place
  // leaves it as it is.
  if (moved.IsFolder() && !sameFolder)
    StoreLe16(SlotAt(volume, own, DotDotSlot) + DirEntryField::FirstCluster, folder.FirstCluster);
  return {};
}

}  // namespace dravik
