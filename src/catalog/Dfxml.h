// The DFXML document of an image: what made it, the source image with its digests, the FAT12
// volume, and one fileobject per file or folder, from plain records that any walk can fill.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/Digests.h"
#include "session/BootParams.h"

namespace dravik {

// The namespace of Dravik's own elements (FAT facts and damage), beside DFXML's.
constexpr const char* DravikXmlNamespace = "https://dravik.invalid/dfxml/1";

struct TDfxmlRun {
  uint64_t FileOffset = 0;
  uint64_t ImageOffset = 0;
  uint64_t Length = 0;
};

// One fileobject. Live entries of the tree and deleted ones found later both become these:
// a deleted entry is a record with Allocated false.
struct TDfxmlFile {
  std::string Path;  // UTF-8, components joined by "/", as list --json gives it
  bool Folder = false;
  bool Allocated = true;
  uint64_t Size = 0;
  uint16_t Attr = 0;
  uint32_t WriteStamp = 0, CreateStamp = 0, AccessStamp = 0;  // DOS stamps; not real dates are left out
  uint16_t FirstCluster = 0;
  std::vector<TDfxmlRun> Runs;
  std::vector<TDigestKind> DigestKinds;
  std::vector<std::string> Digests;  // in the order of DigestKinds; empty for folders
  uint32_t DamagedSectors = 0;       // of its sectors, how many the map does not call good
  bool DamageKnown = false;          // whether a map was read at all
};

struct TDfxmlSource {
  std::string ImageName;  // as given on the command line (UTF-8 where the system's names are)
  uint64_t ImageSize = 0;  // of the raw dump
  std::vector<TDigestKind> DigestKinds;
  std::vector<std::string> Digests;
  std::string MapName;  // the map read, or empty
};

struct TDfxmlVolume {
  TBootParams Boot{};
  uint64_t ClusterBytes = 0;
  uint64_t ClusterCount = 0;
  std::string Label;           // UTF-8, from the boot sector
  std::string FileSystemType;  // UTF-8, from the boot sector
};

// The whole document, UTF-8. Files come in the order given.
std::string DfxmlDocument(const std::string& programVersion, const TDfxmlSource& source, const TDfxmlVolume& volume,
                          const std::vector<TDfxmlFile>& files);

// Adds deleted entries (or any other records) to the files of a document, after the live ones;
// each is marked not allocated.
void AppendUnallocated(std::vector<TDfxmlFile>& files, std::vector<TDfxmlFile> found);

}  // namespace dravik
