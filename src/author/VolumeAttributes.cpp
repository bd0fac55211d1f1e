// The attributes of an entry (read-only, hidden, system, archive) and the volume label, kept
// alike in the root's label entry and the boot sector.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "author/ShortEntry.h"
#include "author/ShortNames.h"
#include "author/VolumeEdit.h"
#include "author/VolumePaths.h"
#include "fat/DirEntry.h"
#include "fat/DirTreeNode.h"
#include "platform/DosStamp.h"

namespace dravik {

namespace {
constexpr uint8_t ChangeableAttrs = AttrReadOnly | AttrHidden | AttrSystem | AttrArchive;
// The boot sector holds a label only behind the extended boot signature.
constexpr uint8_t ExtendedBootSignature = 0x29;
const char NoLabel[] = "NO NAME    ";


void StoreBootLabel(TVolume& volume, const std::string& label11) {
  if (volume.Boot.BootSignature != ExtendedBootSignature) return;
  std::memcpy(volume.Boot.VolumeLabel, label11.data(), sizeof volume.Boot.VolumeLabel);
  std::memcpy(volume.Bytes.data() + BootParamsOffset + offsetof(TBootParams, VolumeLabel), label11.data(),
              sizeof volume.Boot.VolumeLabel);
}
}  // namespace

std::string ChangeAttributes(TVolume& volume, const std::string& path, uint8_t set, uint8_t clear) {
  if (((set | clear) & ~ChangeableAttrs) != 0) return "only read-only, hidden, system and archive can be changed";
  TPathEntry found;
  if (std::string error = OpenEntryPath(volume, path, found); !error.empty()) return error;
  if (found.Index == SIZE_MAX) return PathText(found.Parts, found.Parts.size()) + ": not in the image";
  uint8_t& attr = SlotAt(volume, found.Folder, found.Folder.Entries[found.Index].ShortSlot)[DirEntryField::Attr];
  attr = static_cast<uint8_t>((attr | set) & ~clear);
  return {};
}

std::string SetVolumeLabel(TVolume& volume, const std::string& utf8Label) {
  std::string label;
  if (std::string error = CheckVolumeLabel(utf8Label, label); !error.empty()) return error;
  TFolderSlots root;
  if (std::string error = ReadFolder(volume, 0, root); !error.empty()) return "\\: " + error;
  const bool hasLabel = root.LabelSlot != UINT32_MAX;
  if (label.empty()) {
    if (hasLabel) SlotAt(volume, root, root.LabelSlot)[0] = EntryDeleted;
    StoreBootLabel(volume, NoLabel);
    return {};
  }
  if (hasLabel) {
    StoreEntryName(SlotAt(volume, root, root.LabelSlot), label);
  } else {
    uint32_t slot = 0;
    if (!TakeSlots(root, 1, slot)) return "\\: root directory full: no entry left for the label";
    uint8_t entry[DirEntrySize];
    // Only the write stamp is the label's: DOS leaves the others empty.
    StoreShortEntry(entry, label, AttrVolumeLabel, TEntryStamps{DosStampNow(), 0, 0, 0}, 0, 0);
    WriteEntryRun(volume, root, slot, {}, entry);
  }
  StoreBootLabel(volume, label);
  return {};
}

}  // namespace dravik
