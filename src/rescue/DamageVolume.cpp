// The volume as the damage report reads it: the standard formats that a FAT's media byte and the
// medium's size can tell, the first FAT mended from the second copy, and the tree read again.
#include "rescue/DamageVolume.h"

#include <cstring>

#include "author/DiskFormats.h"
#include "fat/DirEntry.h"

namespace dravik {
namespace {

// A format's boot parameters as the layout of a disk whose boot sector was not read: its label
// and file system type are not known, and both sector counts hold the size.
TBootParams LayoutOnly(const TDiskFormat& format) {
  TBootParams boot = format.Boot;
  boot.SectorCount = boot.TotalSectors;
  std::memset(boot.VolumeLabel, 0, sizeof boot.VolumeLabel);
  std::memset(boot.FileSystemType, 0, sizeof boot.FileSystemType);
  return boot;
}

bool SoundAt(const SectorStates& states, uint64_t sector) {
  return sector < states.size() && IsSoundState(states[sector]);
}

// Whether a good sector of the image starts with the media byte and the two 0xFF bytes of a FAT.
bool StartsFat(THandle image, const SectorStates& states, uint64_t sector, uint8_t media) {
  uint8_t start[3] = {};
  return SoundAt(states, sector) && ReadAt(image, sector * SectorBytes, start, sizeof start) == sizeof start &&
         start[0] == media && start[1] == 0xFF && start[2] == 0xFF;
}

// The format that a good first or second FAT copy tells, for the medium's size.
const TDiskFormat* FormatByMediaByte(THandle image, const SectorStates& states) {
  for (const TDiskFormat& disk : DiskFormats()) {
    const TBootParams& format = disk.Boot;
    if (format.TotalSectors != states.size()) continue;
    const uint64_t fat1 = format.ReservedSectors;
    if (StartsFat(image, states, fat1, format.MediaDescriptor) ||
        StartsFat(image, states, fat1 + format.SectorsPerFat, format.MediaDescriptor))
      return &disk;
  }
  return nullptr;
}

// The geometry LoadImage derives from the boot parameters, and the first FAT copy, for Boot.
void UseBootParams(TFloppyImg& image, const TBootParams& boot) {
  image.Boot = boot;
  image.EntriesPerCluster = static_cast<uint8_t>((boot.SectorsPerCluster * boot.BytesPerSector) / DirEntrySize);
  image.FatBytes = static_cast<uint16_t>(boot.SectorsPerFat * boot.BytesPerSector);
  const uint32_t fatOffset = static_cast<uint32_t>(boot.ReservedSectors) * boot.BytesPerSector;
  const uint32_t rootOffset = static_cast<uint32_t>(boot.FatCount) * image.FatBytes + fatOffset;
  image.DataOffset = static_cast<int32_t>(rootOffset + static_cast<uint16_t>(boot.RootEntries * DirEntrySize));
  image.ClusterBytes = static_cast<uint16_t>(boot.SectorsPerCluster * boot.BytesPerSector);
  image.Fat.assign(image.FatBytes, 0);
  ReadAt(image.ImageHandle, fatOffset, image.Fat.data(), image.Fat.size());
}

// The tree read again from the root directory, along the FAT as it now is.
void ReadTreeAgain(TFloppyImg& image, const TVolumeLayout& layout) {
  std::vector<uint8_t> rootEntries(layout.RootBytes, 0);
  ReadAt(image.ImageHandle, layout.RootOffset, rootEntries.data(), rootEntries.size());
  image.Root = std::make_unique<TDirTreeNode>();
  image.Root->Attr = AttrDirectory;
  image.Root->Size = static_cast<int32_t>(rootEntries.size() / DirEntrySize);
  image.BuildDirTree(image.Root.get(), rootEntries, image.ImageHandle);
}

// First-FAT sectors that are not good, each replaced in Fat by its second copy where that is good.
std::vector<uint32_t> MendFirstFat(TFloppyImg& image, const TVolumeLayout& layout, const SectorStates& states) {
  std::vector<uint32_t> mended;
  if (layout.FatCount < 2) return mended;
  for (size_t at = 0; at + SectorBytes <= image.Fat.size(); at += SectorBytes) {
    const uint64_t first = (layout.FatOffset + at) / SectorBytes;
    const uint64_t second = first + layout.FatBytes / SectorBytes;
    if (first >= states.size() || SoundAt(states, first) || !SoundAt(states, second)) continue;
    if (ReadAt(image.ImageHandle, second * SectorBytes, image.Fat.data() + at, SectorBytes) != SectorBytes) continue;
    mended.push_back(static_cast<uint32_t>(first));
  }
  return mended;
}

}  // namespace

TDamageReport FindDamageOnVolume(TFloppyImg& Image, const SectorStates& States) {
  TVolumeLayout layout = LayoutOf(Image);
  bool changed = false;
  if (!States.empty() && !IsSoundState(States[0])) {
    const TDiskFormat* format = FormatByMediaByte(Image.ImageHandle, States);
    if (format == nullptr) {
      // Whatever sector 0 holds now was not read from the disk: no tree is built on it.
      Image.Fat.clear();
      Image.Root = std::make_unique<TDirTreeNode>();
      Image.Root->Attr = AttrDirectory;
      return FindDamage(Image, States);
    }
    UseBootParams(Image, LayoutOnly(*format));
    layout = LayoutOf(Image);
    layout.Source = LayoutSource::MediaByte;
    layout.Media = format->Boot.MediaDescriptor;
    changed = true;
  }
  const std::vector<uint32_t> mended = MendFirstFat(Image, layout, States);
  if (changed || !mended.empty()) ReadTreeAgain(Image, layout);
  return FindDamage(layout, Image.Fat, Image.Root.get(), States, mended);
}

bool FindDamageOfImageFile(TFloppyImg& Image, const std::string& Path, const SectorStates& States,
                           TDamageReport& Report) {
  const int loaded = Image.LoadImage(Path);
  const bool known = loaded == LoadedRaw || (loaded == LoadNothing && !States.empty() && !IsSoundState(States[0]));
  const bool found = known && Image.ImageHandle > 0;
  if (found) Report = FindDamageOnVolume(Image, States);
  CloseHandle(Image.ImageHandle);
  Image.ImageHandle = NoHandle;
  return found;
}

}  // namespace dravik
