// The volume label as DOS and Windows show it: the label entry of the root directory, else the
// label field of the boot sector (its "NO NAME" placeholder meaning none).
#include "fat/VolumeLabel.h"

#include "fat/DirEntry.h"
#include "fat/DirTreeNode.h"
#include "platform/GbkText.h"

namespace dravik {

std::string VolumeLabelOf(const TBootParams& boot, const uint8_t* root, size_t rootBytes) {
  std::string label;
  bool inRoot = false;
  for (size_t at = 0; at + DirEntrySize <= rootBytes && !inRoot; at += DirEntrySize) {
    const uint8_t* entry = root + at;
    if (entry[0] == EntryEnd) break;
    const uint8_t attr = entry[DirEntryField::Attr];
    if (entry[0] == EntryDeleted || (attr & AttrLongName) == AttrLongName || (attr & AttrVolumeLabel) == 0) continue;
    label = EntryName11(entry);
    inRoot = true;
  }
  if (!inRoot) {
    label = std::string(boot.VolumeLabel, sizeof boot.VolumeLabel);
    if (label == "NO NAME    ") label.clear();
  }
  while (!label.empty() && (label.back() == ' ' || label.back() == '\0')) label.pop_back();
  return GbkToUtf8(label);
}

}  // namespace dravik
