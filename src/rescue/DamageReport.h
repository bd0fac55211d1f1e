// The damage report: what each sector that is not good holds - boot sector, a FAT copy, the root
// directory, a cluster of a file or folder (by path, along the FAT chains of the image) or free space.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fat/DirTreeNode.h"
#include "rescue/SectorState.h"

namespace dravik {

class TFloppyImg;

// Where the structures of a FAT12 volume lie, in bytes from the start of the image.
struct TVolumeLayout {
  uint64_t BootBytes = 512;  // the boot sector
  uint64_t FatOffset = 0;    // reserved sectors end, first FAT starts
  uint64_t FatBytes = 0;     // one FAT copy
  uint32_t FatCount = 0;
  uint64_t RootOffset = 0;
  uint64_t RootBytes = 0;
  uint64_t DataOffset = 0;  // cluster 2
  uint64_t ClusterBytes = 0;
  uint64_t VolumeBytes = 0;  // the volume's own size from the boot sector; 0 when it gives none
};

// The layout of the open image, exactly as it was used to build its directory tree.
TVolumeLayout LayoutOf(const TFloppyImg& image);

enum class DamageArea : uint8_t {
  BootSector,
  Reserved,  // reserved sectors after the boot sector
  FirstFat,
  SecondFat,
  OtherFat,  // a third or later FAT copy
  RootDirectory,
  Folder,
  File,
  FreeSpace,   // data sectors on no file's chain
  PastVolume,  // beyond the size the boot sector gives
};

// A run of sectors in one state.
struct TSectorRun {
  uint32_t First = 0;
  uint32_t Count = 0;
  SectorState State = SectorState::Bad;
};

// The damaged sectors of one area, or of one file or folder.
struct TDamageGroup {
  DamageArea Area = DamageArea::FreeSpace;
  std::string Path;  // GBK, "\SUB\FILE.TXT" as in the listing; empty but for files and folders
  std::vector<TSectorRun> Runs;
  uint32_t Sectors() const;
};

struct TDamageReport {
  uint32_t SectorCount = 0;
  uint32_t Bad = 0;       // tried and unreadable (or failed, or different when read back)
  uint32_t NotTried = 0;  // not reached (or not written)
  std::vector<TDamageGroup> Groups;  // in the order of their first damaged sector
};

// Whether a sector's data is there as on the disk.
bool IsSoundState(SectorState state);

// Maps every sector that is not sound to what it holds. FAT is the first FAT copy of the image; the
// chains of root's files and folders are followed through it, each cluster going to the first
// entry that reaches it, so loops and cross-links end a chain instead of running on.
TDamageReport FindDamage(const TVolumeLayout& Layout, const std::vector<uint8_t>& Fat, const TDirTreeNode* Root,
                         const SectorStates& States);

// The report for the open image.
TDamageReport FindDamage(const TFloppyImg& Image, const SectorStates& States);

// The report as text of the command line (English; paths stay GBK): a summary line, then one line
// per group, "file \SUB\DATA.BIN: 40-41 bad, 50 not tried".
std::vector<std::string> DamageReportLines(const TDamageReport& Report);

// The window's log lines after a transfer with damage (GBK): "受损文件: \SUB\DATA.BIN  扇区 40-41"
// for each file and folder hit, and one line for each system area hit.
std::vector<std::string> DamagedFileLines(const TDamageReport& Report);

// The words for an area in JSON: "boot", "reserved", "fat1", "fat2", "fat", "root", "folder", "file",
// "free", "beyond".
const char* AreaKey(DamageArea Area);

}  // namespace dravik
