// The volume as the damage report reads it: the standard formats that a FAT's media byte and the
// medium's size can tell, the first FAT mended from the second copy, and the tree read again.
#include "rescue/DamageVolume.h"

#include <array>

#include "fat/DirEntry.h"

namespace dravik {
namespace {

constexpr TBootParams Format(uint8_t sectorsPerCluster, uint16_t rootEntries, uint16_t sectors, uint8_t media,
                             uint16_t sectorsPerFat, uint16_t sectorsPerTrack, uint16_t heads) {
  return {512, sectorsPerCluster, 1, 2, rootEntries, sectors, media, sectorsPerFat, sectorsPerTrack, heads,
          0,   sectors,           0, 0, 0x29,        0,       {},    {}};
}

// The formats of DOS floppy disks, each told apart by its size and media byte.
constexpr std::array<TBootParams, 8> StandardFormats = {
    Format(1, 64, 320, 0xFE, 1, 8, 1),     // 160 KB
    Format(1, 64, 360, 0xFC, 2, 9, 1),     // 180 KB
    Format(2, 112, 640, 0xFF, 1, 8, 2),    // 320 KB
    Format(2, 112, 720, 0xFD, 2, 9, 2),    // 360 KB
    Format(2, 112, 1440, 0xF9, 3, 9, 2),   // 720 KB
    Format(1, 224, 2400, 0xF9, 7, 15, 2),  // 1.2 MB
    Format(1, 224, 2880, 0xF0, 9, 18, 2),  // 1.44 MB
    Format(2, 240, 5760, 0xF0, 9, 36, 2),  // 2.88 MB
};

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
const TBootParams* FormatByMediaByte(THandle image, const SectorStates& states) {
  for (const TBootParams& format : StandardFormats) {
    if (format.TotalSectors != states.size()) continue;
    const uint64_t fat1 = format.ReservedSectors;
    if (StartsFat(image, states, fat1, format.MediaDescriptor) ||
        StartsFat(image, states, fat1 + format.SectorsPerFat, format.MediaDescriptor))
      return &format;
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
    const TBootParams* format = FormatByMediaByte(Image.ImageHandle, States);
    if (format == nullptr) {
      // Whatever sector 0 holds now was not read from the disk: no tree is built on it.
      Image.Fat.clear();
      Image.Root = std::make_unique<TDirTreeNode>();
      Image.Root->Attr = AttrDirectory;
      return FindDamage(Image, States);
    }
    UseBootParams(Image, *format);
    layout = LayoutOf(Image);
    layout.Source = LayoutSource::MediaByte;
    layout.Media = format->MediaDescriptor;
    changed = true;
  }
  const std::vector<uint32_t> mended = MendFirstFat(Image, layout, States);
  if (changed || !mended.empty()) ReadTreeAgain(Image, layout);
  return FindDamage(layout, Image.Fat, Image.Root.get(), States, mended);
}

}  // namespace dravik
