// The deleted entries of a FAT12 volume (first name byte 0xE5) in live and deleted folders: their
// names restored, how much of their data is still there, and where in the image it lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fat/DirTreeNode.h"

namespace dravik {

class TFloppyImg;

// Whether the clusters a deleted file needs, counted on from its first one, are still free.
enum class TRecoverability : uint8_t {
  Recoverable,  // the first cluster and all the others the size needs are free
  Partial,      // the first is free, some of the others are used again or lie past the disk's end
  Overwritten,  // the first is used again (or lies past the end): nothing of the file is known
};

// "recoverable", "partial", "overwritten".
const char* RecoverabilityName(TRecoverability state);

// A piece of the image: offset from its first byte, and length.
struct TByteRun {
  uint64_t Offset = 0;
  uint64_t Length = 0;
};

struct TDeletedEntry {
  // The entry in TDeletedTree::Root's tree: its restored name, attributes, size, stamps and
  // first cluster, below the folders that hold it.
  const TDirTreeNode* Node = nullptr;
  std::string LongName;    // GBK; empty when no intact long-name run with a matching checksum stands before it
  std::string ShortName;   // GBK 8.3 name, its lost first byte restored ("_" when nothing tells it)
  uint64_t EntryOffset = 0;  // of the 32-byte entry in the image: tells entries of one name apart
  TRecoverability State = TRecoverability::Overwritten;
  uint32_t Clusters = 0;       // clusters the size needs (a folder: its first one)
  uint32_t FreeClusters = 0;   // of those, free and inside the disk
  // What recovery copies: the size's bytes from the first cluster on, cut at the end of the disk
  // (of a folder: its first cluster); with skipping, used clusters are stepped over.
  std::vector<TByteRun> Runs;
  std::vector<TByteRun> RunsSkippingAllocated;
  bool InDeletedFolder = false;  // below a deleted folder rather than directly in a live one
  bool FolderRead = false;       // a deleted folder whose first cluster still holds its entries
};

struct TDeletedTree {
  // The live folders that hold deleted entries, down from the root, and the deleted entries in
  // them; a deleted folder holds the deleted entries found in it. Only deleted entries are files.
  std::unique_ptr<TDirTreeNode> Root;
  std::vector<TDeletedEntry> Entries;  // in the order of the listing (ForEachInListOrder)
  bool MoreNotListed = false;  // the volume holds more than MaxDeletedEntries
};

// More deleted entries than a 2.88 MB floppy can hold: a hostile volume of huge clusters stops here.
constexpr size_t MaxDeletedEntries = 100000;

// A node with from's name, attributes, size, stamps and first cluster, linked to nothing.
std::unique_ptr<TDirTreeNode> CopyOfNode(const TDirTreeNode& from);

// The bytes of image's open file that its volume's clusters can reach (no more than the file has):
// what FindDeletedEntries reads folders and data from.
std::vector<uint8_t> VolumeReachBytes(const TFloppyImg& image);

// Finds every deleted entry of the volume that image has loaded (its boot parameters, FAT and
// tree), reading directories from imageBytes, the raw image (or the first size bytes of it).
// Deleted folders are read from their first cluster (FAT12 keeps no chain for them) when it is
// free, claimed by no other folder and still starts with its "." entry: each cluster serves one
// folder, so that loops, folders pointing into live ones and hostile trees stay bounded.
TDeletedTree FindDeletedEntries(const TFloppyImg& image, const uint8_t* imageBytes, size_t size);

// The runs of a deleted file of size bytes from firstCluster on, in the image's layout; used
// clusters stepped over when skipAllocated. Used by recovery to give each file its pieces.
std::vector<TByteRun> DeletedFileRuns(const TFloppyImg& image, uint64_t imageSize, uint16_t firstCluster,
                                      uint32_t size, bool skipAllocated);

}  // namespace dravik
