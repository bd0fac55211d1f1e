// The rows the catalogue keeps: one per image file (what it is, its digests, its volume and its
// damage, or why it could not be opened) and one per file or folder on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dravik {

// One file or folder of an image. Texts are UTF-8; times "YYYY-MM-DDTHH:MM:SS", empty where the
// stamp is not a real date; digests empty for folders.
struct TFileRecord {
  std::string Path;       // components joined by "/", as `list --json` gives it
  std::string LongName;   // the name the listing shows (the long name where there is one)
  std::string ShortName;  // the 8.3 name of its entry; empty when the entry was not found again
  bool Folder = false;
  int64_t Size = 0;
  uint16_t Attr = 0;
  std::string WriteTime, CreateTime, AccessTime;
  std::string Md5, Sha1, Sha256;
  bool Deleted = false;
  std::string Recoverability;  // of a deleted entry: "recoverable", "partial", "overwritten"
  uint32_t DamagedSectors = 0; // of its clusters, sectors that the map does not call good
};

// The boot parameters kept beside an image, as `info --json` gives them.
struct TBootRecord {
  uint16_t BytesPerSector = 0;
  uint8_t SectorsPerCluster = 0;
  uint16_t ReservedSectors = 0;
  uint8_t FatCount = 0;
  uint16_t RootEntries = 0;
  uint16_t TotalSectors = 0;  // the 16-bit count; SectorCount the one the session uses
  uint32_t SectorCount = 0;
  uint8_t MediaDescriptor = 0;
  uint16_t SectorsPerFat = 0;
  uint16_t SectorsPerTrack = 0;
  uint16_t Heads = 0;
  uint32_t HiddenSectors = 0;
  std::string FileSystemType;
};

struct TImageRecord {
  std::string Path;      // the path as the file system has it (bytes, not necessarily UTF-8)
  int64_t FileSize = 0;  // of the file as stored, and its last write in nanoseconds since 1970
  int64_t FileModified = 0;
  std::string FileSha256;  // of the file as stored: with size and last write, what a re-run compares
  // Empty when it opened; then the rest below is not known.
  std::string Error;
  std::string Format;  // "raw", "track image", "header image"
  int64_t RawSize = 0;  // of the raw sector dump (the converted one for other formats)
  std::string Md5, Sha1, Sha256;  // of the raw sector dump
  std::string Label;
  uint32_t Serial = 0;
  TBootRecord Boot;
  uint32_t Files = 0, Folders = 0;
  uint32_t DeletedEntries = 0;
  // Sectors not good per the map beside the image; absent without a map. MapError says why a map
  // that is there could not be read.
  std::optional<uint32_t> SectorsNotGood;
  std::string MapError;
  int64_t MapModified = -1;  // the map's last write: a map made or changed later is read again
  std::vector<TFileRecord> Entries;
};

}  // namespace dravik
