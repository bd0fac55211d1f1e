// Deleting a file or folder of a volume as DOS does: 0xE5 on each entry and its long-name run, the
// clusters freed in every FAT copy; a folder's contents first read whole, so that nothing is half done.
#include <memory>
#include <unordered_set>

#include "author/VolumeEdit.h"
#include "author/VolumePaths.h"

namespace dravik {

namespace {
// The folders below a folder, read before any is changed: a damaged one stops the delete at once.
std::string ReadSubtree(const TVolume& volume, const TFolderEntry& top, const std::vector<uint16_t>& ancestors,
                        std::vector<std::unique_ptr<TFolderSlots>>& folders) {
  std::unordered_set<uint16_t> seen(ancestors.begin(), ancestors.end());
  std::vector<uint16_t> pending{top.FirstCluster};
  while (!pending.empty()) {
    const uint16_t cluster = pending.back();
    pending.pop_back();
    // A folder met twice (a cross-link or a loop) must not be freed twice.
    if (!seen.insert(cluster).second)
      return "a folder below it is reached twice (cluster " + std::to_string(cluster) + ")";
    auto folder = std::make_unique<TFolderSlots>();
    if (std::string error = ReadFolder(volume, cluster, *folder); !error.empty()) return error;
    for (const TFolderEntry& entry : folder->Entries)
      if (entry.IsFolder()) pending.push_back(entry.FirstCluster);
    folders.push_back(std::move(folder));
  }
  return {};
}
}  // namespace

std::string DeleteEntry(TVolume& volume, const std::string& path, bool recursive) {
  TPathEntry found;
  if (std::string error = OpenEntryPath(volume, path, found); !error.empty()) return error;
  const std::string text = PathText(found.Parts, found.Parts.size());
  if (found.Index == SIZE_MAX) return text + ": not in the image";
  const TFolderEntry& entry = found.Folder.Entries[found.Index];
  std::vector<std::unique_ptr<TFolderSlots>> below;
  if (entry.IsFolder()) {
    if (entry.FirstCluster == 0) return text + ": the folder's entry names no cluster";
    if (std::string error = ReadSubtree(volume, entry, found.Ancestors, below); !error.empty())
      return text + ": " + error;
    if (!recursive && !below.front()->Entries.empty()) return text + ": the folder is not empty";
  }
  for (const auto& folder : below) {
    for (const TFolderEntry& inner : folder->Entries) {
      MarkEntryDeleted(volume, *folder, inner);
      if (!inner.IsFolder()) FreeChain(volume, inner.FirstCluster);
    }
    FreeChain(volume, folder->FirstCluster);
  }
  MarkEntryDeleted(volume, found.Folder, entry);
  if (!entry.IsFolder()) FreeChain(volume, entry.FirstCluster);
  return {};
}

}  // namespace dravik
