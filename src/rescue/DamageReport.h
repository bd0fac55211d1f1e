// The damage report: what each sector that is not good holds - boot sector, a FAT copy, the root
// directory, a cluster of a file or folder (by path, along the FAT chains), or what the FAT says of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fat/DirTreeNode.h"
#include "rescue/SectorState.h"

namespace dravik {

class TFloppyImg;

// What told the layout: the boot sector, or (when sector 0 is not good) the media byte of a FAT
// copy matched with the medium's size; or nothing, and then no sector can be named.
enum class LayoutSource : uint8_t { BootSector, MediaByte, Unknown };

// Where the structures of a FAT12 volume lie, in bytes from the start of the image.
struct TVolumeLayout {
  LayoutSource Source = LayoutSource::BootSector;
  uint8_t Media = 0;         // the media byte that told the layout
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
  BelowDamagedFolder,  // in use, on no chain that a folder reaches, while a folder is damaged
  LostChain,           // in use, on no chain that a folder reaches: an unknown file's
  MarkedBad,           // its FAT entry marks the cluster bad
  FreeSpace,           // its FAT entry is 0
  Unknown,             // its FAT entry is lost in both copies, or the layout is not known
  PastVolume,          // beyond the size the boot sector gives, or a cluster no FAT entry describes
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
  // GBK, "\SUB\FILE.TXT" as in the listing; empty but for files and folders, and for the one
  // damaged folder ("\" the root) that in-use clusters no folder reaches may lie below.
  std::string Path;
  const TDirTreeNode* Node = nullptr;  // the file or folder, or the root for the root directory
  std::vector<TSectorRun> Runs;
  uint32_t Sectors() const;
};

struct TDamageReport {
  uint32_t SectorCount = 0;
  uint32_t Bad = 0;       // tried and unreadable (or failed, or different when read back)
  uint32_t NotTried = 0;  // not reached (or not written)
  std::vector<TDamageGroup> Groups;  // in the order of their first damaged sector
  TVolumeLayout Layout;              // what the sectors were named by
  // First-FAT sectors that are not good, whose second-FAT copy was followed instead.
  std::vector<uint32_t> FatFromSecondCopy;
};

// Whether a sector's data is there as on the disk.
bool IsSoundState(SectorState state);

// Maps every sector that is not sound to what it holds. Fat is the FAT the chains follow: the first
// copy, with the sectors named in FatFromSecondCopy taken from the second. The chains of root's
// files and folders are followed through it, each cluster going to the first entry that reaches
// it, so loops and cross-links end a chain instead of running on. A cluster that no chain reaches
// is named by its FAT entry; an entry in a FAT sector that is neither good nor taken from the
// second copy is not known.
TDamageReport FindDamage(const TVolumeLayout& Layout, const std::vector<uint8_t>& Fat, const TDirTreeNode* Root,
                         const SectorStates& States, const std::vector<uint32_t>& FatFromSecondCopy = {});

// The report for the open image as loaded. When sector 0 is not good, its parameters are not the
// disk's (a read puts the default ones there): the layout is not known.
TDamageReport FindDamage(const TFloppyImg& Image, const SectorStates& States);

// What the sectors were named by where that is not simply the boot sector and the first FAT: a line
// for a layout not known or told by a media byte, one for first-FAT sectors read from the second.
std::vector<std::string> DamageNoteLines(const TDamageReport& Report);

// The report as text of the command line (English; paths stay GBK): a summary line, the note
// lines, then one line per group, "file \SUB\DATA.BIN: 40-41 bad, 50 not tried".
std::vector<std::string> DamageReportLines(const TDamageReport& Report);

// The window's log lines after a transfer with damage (GBK): "受损文件: \SUB\DATA.BIN  扇区 40-41"
// for each file and folder hit, and one line for each system area hit.
std::vector<std::string> DamagedFileLines(const TDamageReport& Report);

// The words for an area in JSON: "boot", "reserved", "fat1", "fat2", "fat", "root", "folder", "file",
// "below-damaged-folder", "lost-chain", "marked-bad", "free", "unknown", "beyond".
const char* AreaKey(DamageArea Area);

}  // namespace dravik
