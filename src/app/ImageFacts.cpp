// What "文件信息" tells of the window's image, kept apart from any toolkit: its digests, the counts
// of its files, folders, deleted entries and damaged files, and the deleted entries themselves.
#include "app/ImageFacts.h"

#include <algorithm>

#include "catalog/ContentDigests.h"
#include "catalog/DeletedEntries.h"
#include "catalog/Recovery.h"
#include "fat/FatChain.h"
#include "fat/Listing.h"
#include "platform/GbkText.h"
#include "platform/PathInfo.h"
#include "platform/VisibleText.h"
#include "rescue/DamageReport.h"
#include "rescue/Mapfile.h"
#include "session/FloppyImg.h"

namespace dravik {

// Loads the image into a fresh TFloppyImg and fills the facts step by step; a failure before any
// data returns with only Error set, and every return after LoadImage closes the image handle.
TImageFacts FactsOfImage(const std::string& path, const SectorStates& states) {
  TImageFacts facts;
  TFloppyImg image;
  if (!image.WorkDirError.empty()) {
    facts.Error = image.WorkDirError;
    return facts;
  }
  if (image.LoadImage(path) == LoadNothing) {
    CloseHandle(image.ImageHandle);
    facts.Error = "not a floppy image of a known format";
    return facts;
  }
  const int64_t size = HandleSize(image.ImageHandle);
  // A negative size from HandleSize counts as zero bytes.
  facts.Bytes = static_cast<uint64_t>(std::max<int64_t>(size, 0));
  std::vector<std::string> digests;
  // The digests are taken only when all three come back, read in the order MD5, SHA-1, SHA-256.
  if (WholeFileDigests(image.ImageHandle, AllDigestKinds(), digests) && digests.size() == 3) {
    facts.Md5 = digests[0];
    facts.Sha1 = digests[1];
    facts.Sha256 = digests[2];
  }
  ForEachInListOrder(image.Root->FirstChild.get(), [&facts](const TDirTreeNode& node) {
    // Each node below the root counts once, as either a folder or a file.
    ++(node.IsFolder() ? facts.Folders : facts.Files);
  });

  // The deleted entries, from the bytes that the volume's clusters can reach.
  const std::vector<uint8_t> bytes = VolumeReachBytes(image);
  const TDeletedTree deleted = FindDeletedEntries(image, bytes.data(), bytes.size());
  for (const TDeletedEntry& entry : deleted.Entries) {
    ++facts.Deleted;
    // Every deleted entry counts toward Deleted; only those whose state is Recoverable also count
    // toward Recoverable.
    if (entry.State == TRecoverability::Recoverable) ++facts.Recoverable;
    facts.DeletedLines.push_back({VisibleControls(ShownUtf8Path(*entry.Node, '\\')),
                                  entry.Node->IsFolder() ? 0u : static_cast<uint32_t>(entry.Node->Size), entry.State});
  }

  SectorStates map = states;
  // Given states win; only when none were given is the map beside the image read, sized size /
  // SectorBytes sectors. A failed read or an image of no size leaves the map empty, so the damage
  // stays unknown.
  if (map.empty() && PathExists(MapPathFor(path))) {
    std::string error;
    if (size <= 0 || !ReadMapfile(MapPathFor(path), static_cast<uint32_t>(size / SectorBytes), map, error)) map.clear();
  }
  if (!map.empty()) {
    facts.DamageKnown = true;
    // Only groups tied to a file or folder other than the root count; groups in other areas or
    // without a node are skipped.
    for (const TDamageGroup& group : FindDamage(image, map).Groups)
      if (group.Node != nullptr && group.Node != image.Root.get() &&
          (group.Area == DamageArea::File || group.Area == DamageArea::Folder))
        ++facts.DamagedFiles;
  }
  CloseHandle(image.ImageHandle);
  image.ImageHandle = NoHandle;
  return facts;
}

}  // namespace dravik
