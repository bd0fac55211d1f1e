// LoadImage and IsRawImage: open an image, recognise its format, derive the FAT12 geometry
// from the boot parameters, read the first FAT and the root directory and build the tree.
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/FileReplace.h"
#include "platform/SameFile.h"
#include "platform/WorkFolder.h"
#include "fat/DirEntry.h"
#include "session/FloppyImg.h"
#include "session/TempImageName.h"

namespace dravik {

namespace {
// Blanks and control characters (codes below 33) leave both ends; the rest stays as given.
std::string TrimControls(const std::string& path) {
  size_t first = 0;
  size_t last = path.size();
  while (first < last && static_cast<unsigned char>(path[first]) < 33) ++first;
  while (last > first && static_cast<unsigned char>(path[last - 1]) < 33) --last;
  return path.substr(first, last - first);
}

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}
}  // namespace

bool TFloppyImg::IsRawImage(THandle Image) {
  int64_t size = HandleSize(Image);
  // The size is a signed 32-bit value: files of 2 GB and more never pass.
  if (size < 0 || size > std::numeric_limits<int32_t>::max()) return false;
  uint8_t sector[SectorBytes];
  if (ReadAt(Image, 0, sector, sizeof sector) < sizeof sector) return false;
  CopyBootParams(Boot, sector);
  EntriesPerCluster = static_cast<uint8_t>((Boot.SectorsPerCluster * Boot.BytesPerSector) / 32);
  if (Boot.TotalSectors != 0) Boot.SectorCount = Boot.TotalSectors;
  return RawImageSizeFits(Boot, size);
}

int TFloppyImg::LoadImage(const std::string& Path) {
  CloseImage();
  const std::string path = TrimControls(Path);
  const std::string upper = UpperAscii(path);

  // Two characters ending in ":" name a drive, read whole into the working folder first.
  // Linux names are case-sensitive, so a file is opened under the name as given.
  if (upper.size() == 2 && upper[1] == ':') {
    LastOpenError = 0;
    ReadDisk(ImageHandle, upper[0]);
  } else {
    ImageHandle = OpenForReading(path, &LastOpenError);
  }
  LoadedFile = FileIdOf(ImageHandle);
  ConvertError = 0;
  ArchiveFacts = TArchiveFacts{};
  ArchiveStates.clear();
  ArchiveError.clear();
  TempImagePath = InWorkFolder(WorkDir, TempImageName(upper));

  // A non-raw image is converted into TempImagePath, which then replaces it as the image.
  // The name can reach the opened file itself (another path form, a hard link): POSIX would let
  // the new file empty it, so that is refused before anything is created.
  // A conversion whose result the raw check would refuse is not started at all: its length and its
  // boot sector are known beforehand, and a small file could otherwise fill the disk. The given
  // file stays the open one and nothing is written.
  // A conversion that could not write all of its file (a full working folder) leaves a file that
  // the raw check could take, zeros where the disk had data: it is removed, and the reason kept.
  // write fills the new file from the open one, setting ConvertError when it falls short.
  auto intoTemp = [this](auto&& write) {
    THandle dest = FailedHandle;
    if (WorkDirError.empty() && !IsSameFile(ImageHandle, TempImagePath)) dest = CreateFresh(TempImagePath, &ConvertError);
    if (dest > 0) write(dest);
    CloseHandle(ImageHandle);
    if (dest > 0 && ConvertError != 0) {
      if (IsSameFile(dest, TempImagePath))
        DiscardNew(dest, TempImagePath);
      else
        CloseHandle(dest);
      dest = FailedHandle;
    }
    ImageHandle = dest;
    return IsRawImage(ImageHandle);
  };
  auto convertIntoTemp = [this, &intoTemp](bool (TFloppyImg::*wouldBeRaw)(THandle) const,
                                           bool (TFloppyImg::*convert)(THandle, THandle)) {
    if (!(this->*wouldBeRaw)(ImageHandle)) return false;
    return intoTemp([this, convert](THandle dest) { (this->*convert)(ImageHandle, dest); });
  };

  // An archive is read whole into memory by its reader; its dump is written out by the same rules.
  auto convertArchive = [this, &intoTemp](TArchiveDump& dump) {
    const bool wouldBeRaw = dump.Raw.size() >= SectorBytes && [&] {
      TBootParams boot{};
      CopyBootParams(boot, dump.Raw.data());
      if (boot.TotalSectors != 0) boot.SectorCount = boot.TotalSectors;
      return RawImageSizeFits(boot, static_cast<int64_t>(dump.Raw.size()));
    }();
    if (!wouldBeRaw) {
      ArchiveError = "its first sector holds no boot sector of a FAT12 floppy of its size";
      return false;
    }
    const bool loaded = intoTemp([this, &dump](THandle dest) {
      errno = 0;
      if (WriteAt(dest, 0, dump.Raw.data(), dump.Raw.size()) < dump.Raw.size()) ConvertError = errno != 0 ? errno : EIO;
    });
    if (!loaded) return false;
    ArchiveFacts = std::move(dump.Facts);
    ArchiveStates = std::move(dump.States);
    return true;
  };

  int result = LoadNothing;
  TArchiveDump archive;
  if (IsRawImage(ImageHandle)) {
    result = LoadedRaw;
  } else if (IsTrackImage(ImageHandle)) {
    if (convertIntoTemp(&TFloppyImg::TrackImageWouldBeRaw, &TFloppyImg::ExpandTrackImage)) result = LoadedTrackImage;
  } else if (IsHeaderImage(ImageHandle)) {
    if (convertIntoTemp(&TFloppyImg::HeaderImageWouldBeRaw, &TFloppyImg::ConvertHeaderImage)) result = LoadedHeaderImage;
  } else if (const TArchiveFormat format = LoadArchiveFile(ImageHandle, archive, ArchiveError);
             format != TArchiveFormat::None) {
    if (ArchiveError.empty() && convertArchive(archive)) result = LoadedArchiveImage;
    if (!ArchiveError.empty()) ArchiveError = std::string(ArchiveFormatName(format)) + " file: " + ArchiveError;
  } else {
    Report("Unknown format loaded!");
  }
  if (result == LoadNothing) return result;

  const uint32_t fatOffset = static_cast<uint32_t>(Boot.ReservedSectors) * Boot.BytesPerSector;
  FatBytes = static_cast<uint16_t>(Boot.SectorsPerFat * Boot.BytesPerSector);
  const uint32_t rootOffset = static_cast<uint32_t>(Boot.FatCount) * FatBytes + fatOffset;
  // Kept to 16 bits like the other sizes; the root node below never promises more slots than fit.
  const uint16_t rootSize = static_cast<uint16_t>(Boot.RootEntries * DirEntrySize);
  DataOffset = static_cast<int32_t>(rootOffset + rootSize);
  ClusterBytes = static_cast<uint16_t>(Boot.SectorsPerCluster * Boot.BytesPerSector);

  Fat.assign(FatBytes, 0);
  std::vector<uint8_t> rootEntries(rootSize, 0);
  ReadAt(ImageHandle, fatOffset, Fat.data(), Fat.size());
  ReadAt(ImageHandle, rootOffset, rootEntries.data(), rootEntries.size());

  Root = std::make_unique<TDirTreeNode>();
  Root->Attr = AttrDirectory;
  Root->Size = static_cast<int32_t>(rootSize / DirEntrySize);
  BuildDirTree(Root.get(), rootEntries, ImageHandle);
  return result;
}

}  // namespace dravik
