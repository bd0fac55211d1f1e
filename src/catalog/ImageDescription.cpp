// What the catalogue records of one image file: it is loaded into a session of its own, its raw
// dump digested, its map read, and every file and folder on it described.
#include "catalog/ImageDescription.h"

#include <unistd.h>

#include <cstring>
#include <unordered_map>

#include "catalog/ContentDigests.h"
#include "catalog/DeletedEntries.h"
#include "catalog/DfxmlTree.h"
#include "catalog/Digests.h"
#include "catalog/EntryNames.h"
#include "fat/ExtractPlan.h"
#include "fat/FatChain.h"
#include "fat/Listing.h"
#include "fat/VolumeLabel.h"
#include "formats/ArchiveImage.h"
#include "platform/DosStamp.h"
#include "platform/GbkText.h"
#include "platform/PathInfo.h"
#include "platform/SameFile.h"
#include "rescue/DamageReport.h"
#include "rescue/DamageVolume.h"
#include "rescue/ImageMap.h"
#include "rescue/Mapfile.h"
#include "session/LoadFailure.h"

namespace dravik {

namespace {

const char* FormatName(int loaded, const TArchiveFacts& archive) {
  switch (loaded) {
    case LoadedRaw: return "raw";
    case LoadedTrackImage: return "track image";
    case LoadedHeaderImage: return "header image";
    case LoadedArchiveImage: return ArchiveFormatName(archive.Format);
    default: return "unknown";
  }
}

TBootRecord BootRecordOf(const TBootParams& boot) {
  TBootRecord record;
  record.BytesPerSector = boot.BytesPerSector;
  record.SectorsPerCluster = boot.SectorsPerCluster;
  record.ReservedSectors = boot.ReservedSectors;
  record.FatCount = boot.FatCount;
  record.RootEntries = boot.RootEntries;
  record.TotalSectors = boot.TotalSectors;
  record.SectorCount = boot.SectorCount;
  record.MediaDescriptor = boot.MediaDescriptor;
  record.SectorsPerFat = boot.SectorsPerFat;
  record.SectorsPerTrack = boot.SectorsPerTrack;
  record.Heads = boot.Heads;
  record.HiddenSectors = boot.HiddenSectors;
  const std::string type(boot.FileSystemType, sizeof boot.FileSystemType);
  record.FileSystemType = GbkToUtf8(type.substr(0, type.find('\0')));
  return record;
}

// The deleted entries of the volume, a row each after the live ones, from the bytes that the
// volume's clusters can reach; their digests are of what recovery would write.
void AddDeletedEntries(const TFloppyImg& image, TImageRecord& record) {
  const std::vector<uint8_t> bytes = VolumeReachBytes(image);
  const TDeletedTree tree = FindDeletedEntries(image, bytes.data(), bytes.size());
  const std::vector<TDfxmlFile> objects = DeletedFileObjects(tree, bytes.data(), bytes.size(), AllDigestKinds());
  for (size_t i = 0; i < tree.Entries.size() && i < objects.size(); ++i) {
    const TDeletedEntry& entry = tree.Entries[i];
    const TDirTreeNode& node = *entry.Node;
    TFileRecord file;
    file.Path = objects[i].Path;
    file.LongName = GbkToUtf8(entry.LongName.empty() ? node.Name : entry.LongName);
    file.ShortName = GbkToUtf8(entry.ShortName);
    file.Folder = node.IsFolder();
    file.Size = file.Folder ? 0 : static_cast<int64_t>(static_cast<uint32_t>(node.Size));
    file.Attr = node.Attr;
    file.WriteTime = DosStampText(node.WriteStamp);
    file.CreateTime = DosStampText(node.CreateStamp);
    file.AccessTime = DosStampText(node.AccessStamp);
    if (objects[i].Digests.size() == 3) {
      file.Md5 = objects[i].Digests[0];
      file.Sha1 = objects[i].Digests[1];
      file.Sha256 = objects[i].Digests[2];
    }
    file.Deleted = true;
    file.Recoverability = RecoverabilityName(entry.State);
    ++record.DeletedEntries;
    record.Entries.push_back(std::move(file));
  }
}

// Sectors of each file and folder that the map does not call good, and of the whole disk.
std::unordered_map<const TDirTreeNode*, uint32_t> ReadDamage(TFloppyImg& image, const std::string& path,
                                                             TImageRecord& record) {
  std::unordered_map<const TDirTreeNode*, uint32_t> damaged;
  const std::string mapPath = MapPathFor(path);
  SectorStates states;
  // A map beside the image says more than an archive's own states, which stand where there is none.
  if (!PathExists(mapPath)) {
    if (image.ArchiveStates.empty()) return damaged;
    states = image.ArchiveStates;
  } else if (!ReadImageMap(mapPath, static_cast<uint64_t>(record.RawSize) / SectorBytes, states, record.MapError)) {
    return damaged;
  }
  const TDamageReport report = FindDamageOnVolume(image, states);
  record.SectorsNotGood = report.Bad + report.NotTried;
  for (const TDamageGroup& group : report.Groups)
    if (group.Node != nullptr) damaged[group.Node] += group.Sectors();
  return damaged;
}

void DescribeVolume(TFloppyImg& image, const std::string& path, TImageRecord& record) {
  // A dump that cannot be read to its end gets no digests rather than those of a part.
  std::vector<std::string> raw;
  if (!WholeFileDigests(image.ImageHandle, AllDigestKinds(), raw)) raw.assign(3, std::string());
  record.Md5 = raw[0];
  record.Sha1 = raw[1];
  record.Sha256 = raw[2];
  // The map may change the volume that the tree is read from (a FAT copy or the layout): first.
  const auto damaged = ReadDamage(image, path, record);
  const TEntryNames names = FindEntryNames(image);
  record.Label = VolumeLabelOf(image.Boot, names.RootEntries.data(), names.RootEntries.size());
  record.Serial = image.Boot.VolumeSerial;
  record.Boot = BootRecordOf(image.Boot);
  ForEachInListOrder(image.Root.get(), [&](const TDirTreeNode& node) {
    if (&node == image.Root.get()) return;
    TFileRecord file;
    std::string shown = ShownPath(node, '/');
    if (!shown.empty()) shown.erase(0, 1);
    file.Path = GbkToUtf8(shown);
    file.LongName = GbkToUtf8(node.Name);
    if (auto it = names.ShortNames.find(&node); it != names.ShortNames.end()) file.ShortName = GbkToUtf8(it->second);
    file.Folder = node.IsFolder();
    file.Size = file.Folder ? static_cast<int64_t>(node.Size) : static_cast<int64_t>(static_cast<uint32_t>(node.Size));
    file.Attr = node.Attr;
    file.WriteTime = DosStampText(node.WriteStamp);
    file.CreateTime = DosStampText(node.CreateStamp);
    file.AccessTime = DosStampText(node.AccessStamp);
    if (!file.Folder) {
      const std::vector<std::string> digests = FileDigests(image, image.ImageHandle, node, AllDigestKinds());
      file.Md5 = digests[0];
      file.Sha1 = digests[1];
      file.Sha256 = digests[2];
    }
    if (auto it = damaged.find(&node); it != damaged.end()) file.DamagedSectors = it->second;
    ++(file.Folder ? record.Folders : record.Files);
    record.Entries.push_back(std::move(file));
  });
  AddDeletedEntries(image, record);
}

void MarkChanged(TImageRecord& record) {
  TImageRecord changed;
  changed.Path = std::move(record.Path);
  changed.FileSize = record.FileSize;
  changed.FileModified = record.FileModified;
  changed.MapModified = record.MapModified;
  changed.Error = "changed while it was read; catalogue it again";
  record = std::move(changed);
}

}  // namespace

TImageOutcome DescribeImage(TFloppyImg& image, const std::string& path, bool named, const TKnownImages& known,
                            TImageRecord& record) {
  record = {};
  record.Path = path;
  int openError = 0;
  THandle file = OpenForReading(path, &openError);
  if (file <= 0) {
    record.Error = openError == ENOENT ? "vanished before it was read (" + std::string(std::strerror(openError)) + ")"
                                       : std::strerror(openError);
    return TImageOutcome::Described;
  }
  const TFileId before = FileIdOf(file);
  record.FileSize = static_cast<int64_t>(before.size);
  record.FileModified = before.modified;
  auto fileSha256 = [&] {
    std::vector<std::string> digest;
    return WholeFileDigests(file, {TDigestKind::Sha256}, digest) ? digest[0] : std::string();
  };
  const TFileId map = FileIdOf(MapPathFor(path));
  record.MapModified = map.known ? map.modified : -1;
  if (auto it = known.find(path); it != known.end() && it->second.FileSize == record.FileSize &&
                                  it->second.FileModified == record.FileModified &&
                                  it->second.MapModified == record.MapModified) {
    record.FileSha256 = fileSha256();
    if (record.FileSha256 == it->second.FileSha256) {
      CloseHandle(file);
      return TImageOutcome::Unchanged;
    }
  }

  const int loaded = image.LoadImage(path);
  const bool mapBeside = PathExists(MapPathFor(path));
  TImageOutcome outcome = TImageOutcome::Described;
  if (loaded == LoadNothing) {
    // Only a file of no known format is passed over: an archive that was recognised but is
    // damaged, or whose conversion found no room, is an image that an archivist must hear of.
    const bool noFormat = image.LastOpenError == 0 && image.ConvertError == 0 && image.ArchiveError.empty();
    if (!named && !mapBeside && noFormat) outcome = TImageOutcome::NotImage;
    record.Error = LoadFailure(image);
    // A read whose boot sector stayed unreadable leaves an image of no format; its map says how
    // much of the disk is missing.
    SectorStates states;
    if (mapBeside && ReadImageMap(MapPathFor(path), before.size / SectorBytes, states, record.MapError)) {
      uint32_t notGood = 0;
      for (const SectorState state : states) notGood += IsSoundState(state) ? 0 : 1;
      record.SectorsNotGood = notGood;
    }
  } else if (!image.LoadedFile.SameVersion(before)) {
    MarkChanged(record);
  } else {
    record.Format = FormatName(loaded, image.ArchiveFacts);
    record.RawSize = HandleSize(image.ImageHandle);
    DescribeVolume(image, path, record);
    // A raw image is its own dump: its bytes are digested once.
    if (record.FileSha256.empty()) record.FileSha256 = loaded == LoadedRaw ? record.Sha256 : fileSha256();
    if (!FileIdOf(path).SameVersion(before) || !FileIdOf(file).SameVersion(before)) MarkChanged(record);
  }
  if (loaded > LoadedRaw) ::unlink(image.TempImagePath.c_str());
  image.CloseImage();
  CloseHandle(file);
  return outcome;
}

}  // namespace dravik
