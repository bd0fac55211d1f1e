// Adding files and folders to a volume: every name, slot and cluster planned and counted first,
// then written in one pass with one cluster cursor, so that a change that cannot fit writes nothing.
#include <cstring>
#include <memory>
#include <span>

#include "author/ShortEntry.h"
#include "author/ShortNames.h"
#include "author/VolumeEdit.h"
#include "author/VolumePaths.h"
#include "fat/DirEntry.h"
#include "fat/DirTreeNode.h"
#include "platform/Utf16Text.h"

namespace dravik {

namespace {
// Only these attribute bits are taken from a source; the directory bit is set by the code itself
// for folders.
constexpr uint8_t ChangeableAttrs = AttrReadOnly | AttrHidden | AttrSystem | AttrArchive;
const std::string DotName11 = ".          ";
const std::string DotDotName11 = "..         ";

// NewFile and NewFolder get a new entry run, and ReplaceFile rewrites an existing file's entry in
// place. MergeFolder leaves an existing folder's entry alone and only adds into the folder.
enum class TAddKind { NewFile, NewFolder, ReplaceFile, MergeFolder };

// Source points into the caller's sources or their Children, and Parent and Own point into the
// plan's folders, so a planned add is valid only while AddSources runs.
struct TPlannedAdd {
  TAddKind Kind;
  const TSourceEntry* Source;
  TFolderSlots* Parent;
  TFolderSlots* Own = nullptr;  // a folder's own slots
  size_t Entry = 0;             // its entry in Parent
};

// One AddSource: the folders it touches (read once, kept with what was promised in them), the
// entries in the order they are written, and the clusters they need.
class TAddPlan {
 public:
  explicit TAddPlan(TVolume& volume) : volume_(volume) {}

  std::string Plan(const std::string& folderPath, std::span<const TSourceEntry> sources, bool replace);
  std::string CheckRoom(const std::string& sourceName) const;
  bool Write();

 private:
  std::string PlanEntry(const TSourceEntry& source, TFolderSlots& parent, const std::string& parentText, bool replace,
                        std::vector<std::pair<const TSourceEntry*, TFolderSlots*>>& pending,
                        std::vector<std::string>& pendingTexts);
  // Each folder sits behind its own unique_ptr so that the pointer handed out stays valid when
  // folders_ grows.
  TFolderSlots* Keep(TFolderSlots folder) {
    folders_.push_back(std::make_unique<TFolderSlots>(std::move(folder)));
    return folders_.back().get();
  }
  bool WriteFile(const TPlannedAdd& add, uint16_t& first);

  TVolume& volume_;
  std::vector<std::unique_ptr<TFolderSlots>> folders_;
  std::vector<TPlannedAdd> adds_;
  // Counted while planning, for CheckRoom: the clusters that new file data needs, and the clusters
  // that replaced files give back.
  uint64_t dataClusters_ = 0;
  uint64_t freedClusters_ = 0;
  // Shared by every cluster taken in Write, for file data and folder growth alike, so that no
  // cluster is handed out twice.
  TClusterCursor cursor_;
};

// The root's text is a single backslash, so it is not doubled: the root and A give \A, while \DOCS
// and A give \DOCS\A.
std::string JoinText(const std::string& parentText, const std::string& name) {
  return (parentText == "\\" ? "" : parentText) + "\\" + name;
}

std::string TAddPlan::Plan(const std::string& folderPath, std::span<const TSourceEntry> sources, bool replace) {
  const std::vector<std::string> parts = PathParts(folderPath);
  TFolderSlots target;
  std::vector<uint16_t> ancestors;
  if (std::string error = OpenFolderPath(volume_, parts, parts.size(), target, ancestors); !error.empty()) return error;
  // Walked with a stack of its own: a source tree may be deep. The sources share their folder, so
  // that two of them naming one entry meet as any two names of one change do.
  TFolderSlots* folder = Keep(std::move(target));
  std::vector<std::pair<const TSourceEntry*, TFolderSlots*>> pending;
  std::vector<std::string> pendingTexts;
  // Pushed in reverse so that they pop in the given order: for sources A, B, the stack holds B
  // below A.
  for (auto source = sources.rbegin(); source != sources.rend(); ++source) {
    pending.emplace_back(&*source, folder);
    pendingTexts.push_back(PathText(parts, parts.size()));
  }
  while (!pending.empty()) {
    auto [next, parent] = pending.back();
    const std::string parentText = std::move(pendingTexts.back());
    pending.pop_back();
    pendingTexts.pop_back();
    if (std::string error = PlanEntry(*next, *parent, parentText, replace, pending, pendingTexts); !error.empty())
      return error;
  }
  return {};
}

std::string TAddPlan::PlanEntry(const TSourceEntry& source, TFolderSlots& parent, const std::string& parentText,
                                bool replace, std::vector<std::pair<const TSourceEntry*, TFolderSlots*>>& pending,
                                std::vector<std::string>& pendingTexts) {
  // The name as Windows keeps it decides the clash; the short name is made only for a new entry.
  const TNaming checked = NameEntry(source.Name, [](const TShortName&) { return false; });
  const std::string text = JoinText(parentText, checked.LongName.empty() ? source.Name : Utf16ToUtf8(checked.LongName));
  if (!checked.Error.empty()) return text + ": " + checked.Error;
  TPlannedAdd add{TAddKind::NewFile, &source, &parent};
  const size_t existing = FindEntry(parent, Utf16ToUtf8(checked.LongName));
  if (existing != SIZE_MAX) {
    TFolderEntry& found = parent.Entries[existing];
    // Planned marks an entry that this change made or claimed earlier. The message tells apart a
    // name that matches it exactly once trailing dots and blanks are dropped from one that matches
    // only when case is ignored.
    if (found.Planned)
      return text + (found.DisplayName() == Utf16ToUtf8(checked.LongName)
                         ? ": another name added here names the same entry (trailing dots and blanks are dropped)"
                         : ": another name added here differs from it only in case");
    if (!replace) return text + ": already in the image";
    if (found.IsFolder() != source.IsFolder)
      return text +
             (found.IsFolder() ? ": a folder of that name is in the image" : ": a file of that name is in the image");
    add.Entry = existing;
    // Taken by this change: a second source of the same name (in another case) must not take it too.
    found.Planned = true;
    // The folder's existing slots are read so that its children are planned against what it
    // already holds.
    if (found.IsFolder()) {
      add.Kind = TAddKind::MergeFolder;
      TFolderSlots own;
      if (std::string error = ReadFolder(volume_, found.FirstCluster, own); !error.empty()) return text + ": " + error;
      add.Own = Keep(std::move(own));
    } else {
      add.Kind = TAddKind::ReplaceFile;
      // The attributes are set in the in-memory slots now; Write copies them into the stored
      // entry.
      found.Attr = static_cast<uint8_t>(source.Attr & ChangeableAttrs);
      std::vector<uint16_t> chain;
      if (!FollowChain(volume_, found.FirstCluster, chain)) return text + ": its cluster chain is damaged";
      // The old chain counts as freed and the new data as needed in full, because Write frees the
      // chain before it takes any cluster.
      freedClusters_ += chain.size();
      dataClusters_ += ClustersFor(volume_, source.Data.size());
    }
  } else {
    const TNaming naming =
        NameEntry(source.Name, [&parent](const TShortName& name) { return ShortNameTaken(parent, name); });
    if (!naming.Error.empty()) return text + ": " + naming.Error;
    // A name that fits 8.3 exactly stores no long name and takes one slot; otherwise SlotsForName
    // decides how long the run is.
    std::u16string stored = naming.NeedsLongName ? naming.LongName : std::u16string();
    const uint32_t count = naming.NeedsLongName ? SlotsForName(stored) : 1;
    uint32_t first = 0;
    if (!TakeSlots(parent, count, first))
      return text + (parent.IsRoot ? ": root directory full" : ": the folder holds no more entries");
    const uint8_t attr = source.IsFolder ? static_cast<uint8_t>(AttrDirectory | (source.Attr & ChangeableAttrs))
                                         : static_cast<uint8_t>(source.Attr & ChangeableAttrs);
    // The run spans count slots; for example, first 10 and count 3 give slots 10 to 12.
    add.Entry = IndexEntry(parent, PlannedEntry(first, first + count - 1, std::move(stored), naming.ShortName, attr));
    if (source.IsFolder) {
      add.Kind = TAddKind::NewFolder;
      // A new folder starts with empty slots. Its children are planned into them, and Write grows
      // it on the volume.
      add.Own = Keep(NewFolderSlots());
    } else {
      if (source.Data.size() > UINT32_MAX) return text + ": larger than a FAT file can be";
      dataClusters_ += ClustersFor(volume_, source.Data.size());
    }
  }
  adds_.push_back(add);
  if (source.IsFolder) {
    // Children are pushed in reverse, as the sources were, with this entry's folder as their
    // parent, so a folder is planned, and so written, before anything inside it.
    for (auto child = source.Children.rbegin(); child != source.Children.rend(); ++child) {
      pending.emplace_back(&*child, add.Own);
      pendingTexts.push_back(text);
    }
  }
  return {};
}

// The need is the new file data plus what every folder touched must grow by; the supply is the
// free clusters plus those the replaced files free. For example, 10 data clusters and 1 cluster of
// growth against 8 free and 3 freed passes, 11 against 11.
std::string TAddPlan::CheckRoom(const std::string& sourceName) const {
  uint64_t needed = dataClusters_;
  for (const auto& folder : folders_) needed += ClustersToGrow(volume_, *folder);
  const uint64_t free = FreeClusterCount(volume_) + freedClusters_;
  if (needed <= free) return {};
  return sourceName + ": image full: it needs " + std::to_string(needed * volume_.ClusterBytes) + " bytes, " +
         std::to_string(free * volume_.ClusterBytes) + " free";
}

// Takes as many clusters as the data needs and fills each one, the last only in part: with
// 512-byte clusters, 1300 bytes take 3 clusters filled with 512, 512 and 276 bytes. An empty file
// takes no cluster and gets first cluster 0.
bool TAddPlan::WriteFile(const TPlannedAdd& add, uint16_t& first) {
  const std::vector<uint8_t>& data = add.Source->Data;
  std::vector<uint16_t> clusters;
  if (!cursor_.Take(volume_, ClustersFor(volume_, data.size()), 0, clusters)) return false;
  for (size_t i = 0; i < clusters.size(); ++i) {
    const size_t at = i * volume_.ClusterBytes;
    std::memcpy(ClusterData(volume_, clusters[i]), data.data() + at,
                std::min<size_t>(volume_.ClusterBytes, data.size() - at));
  }
  first = clusters.empty() ? 0 : clusters.front();
  return true;
}

// Walks the adds in plan order, so a new folder has its first cluster before its children's ..
// entries take it from their parent.
bool TAddPlan::Write() {
  // Freed before anything is taken: the cursor passes each cluster once.
  for (const TPlannedAdd& add : adds_)
    if (add.Kind == TAddKind::ReplaceFile) FreeChain(volume_, add.Parent->Entries[add.Entry].FirstCluster);
  for (const TPlannedAdd& add : adds_) {
    TFolderSlots& parent = *add.Parent;
    const TFolderEntry& entry = parent.Entries[add.Entry];
    const TEntryStamps stamps = StampsOf(*add.Source);
    uint16_t first = 0;
    switch (add.Kind) {
      // A merged folder's own entry stays as it is; only its children change.
      case TAddKind::MergeFolder:
        continue;
      case TAddKind::ReplaceFile:
      case TAddKind::NewFile:
        if (!WriteFile(add, first)) return false;
        break;
      case TAddKind::NewFolder: {
        TFolderSlots& own = *add.Own;
        // Growing the empty folder gives it its first cluster, which then holds the . and ..
        // entries in slots 0 and 1.
        if (!GrowFolder(volume_, own, cursor_)) return false;
        first = own.FirstCluster;
        StoreShortEntry(SlotAt(volume_, own, 0), DotName11, AttrDirectory, stamps, first, 0);
        StoreShortEntry(SlotAt(volume_, own, 1), DotDotName11, AttrDirectory, stamps, parent.FirstCluster, 0);
        break;
      }
    }
    const uint32_t size = add.Source->IsFolder ? 0 : static_cast<uint32_t>(add.Source->Data.size());
    // A replaced file keeps its name and its long-name entries; only the attributes, stamps,
    // cluster and size of its short entry change.
    if (add.Kind == TAddKind::ReplaceFile) {
      uint8_t* slot = SlotAt(volume_, parent, entry.ShortSlot);
      slot[DirEntryField::Attr] = entry.Attr;
      StoreEntryContent(slot, stamps, first, size);
      continue;
    }
    // The parent is grown first so that the slots planned for the run lie in clusters it holds.
    if (!GrowFolder(volume_, parent, cursor_)) return false;
    uint8_t shortEntry[DirEntrySize];
    StoreShortEntry(shortEntry, entry.Name11, entry.Attr, stamps, first, size);
    WriteEntryRun(volume_, parent, entry.RunSlot, entry.LongName, shortEntry);
  }
  return true;
}
}  // namespace

std::string AddSources(TVolume& volume, const std::string& folderPath, std::span<const TSourceEntry> sources,
                       bool replace) {
  TAddPlan plan(volume);
  if (std::string error = plan.Plan(folderPath, sources, replace); !error.empty()) return error;
  const std::string what = sources.size() == 1 ? sources.front().Name : "the sources";
  if (std::string error = plan.CheckRoom(what); !error.empty()) return error;
  // Write fails only where taking clusters or growing a folder fails after CheckRoom has found
  // room, and the volume in memory may then be partly written.
  if (!plan.Write()) return "the image's free clusters were miscounted; nothing is saved";
  return {};
}

// A single source is passed as a span of one, so it goes through the same plan, check and write.
std::string AddSource(TVolume& volume, const std::string& folderPath, const TSourceEntry& source, bool replace) {
  return AddSources(volume, folderPath, std::span<const TSourceEntry>(&source, 1), replace);
}

// The last part is the new folder, and the other parts, each prefixed with a backslash, make its
// parent path: A, B, C give folder C in \A\B. Replace is off, so an existing entry of that name is
// an error. The stamps all come from writeStamp, as StampsOf fills them in.
std::string MakeFolder(TVolume& volume, const std::string& path, uint32_t writeStamp) {
  std::vector<std::string> parts = PathParts(path);
  if (parts.empty()) return "\\: the root folder exists";
  TSourceEntry folder;
  folder.Name = parts.back();
  folder.IsFolder = true;
  folder.WriteStamp = writeStamp;
  parts.pop_back();
  std::string parent;
  for (const std::string& part : parts) parent += "\\" + part;
  return AddSource(volume, parent, folder, false);
}

}  // namespace dravik
