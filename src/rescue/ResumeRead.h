// A resumed read: the sectors of an image that its states do not call good are read again from
// the drive - never tried ones in chunks, the others one at a time - in as many passes as asked,
// and merged into the same image once the disk in the drive is known to be the image's.
#pragma once

#include <cstdint>
#include <string>

#include "rescue/SectorState.h"
#include "session/FloppyImg.h"

namespace dravik {

// What comparing the drive's sectors with the image's good ones told.
enum class TDiskIdentity {
  Same,              // every sector compared was equal
  Another,           // a sector differs: another disk
  Unknown,           // no sector that tells disks apart, good in the map, could be read from the drive
  NothingToCompare,  // the map calls no sector good: nothing of a disk is in the image yet
};

struct TResumeResult {
  bool Read = false;       // the drive opened and the passes ran (they may have stopped)
  std::string Refusal;     // why nothing was read: one line naming the file or the disk
  bool AnotherDisk = false;  // refused because the drive holds another disk
  bool Unconfirmed = false;  // refused because the disk could not be compared (SameDiskConfirmed overrides)
  std::string WriteFailure;  // the image could not be written: the passes ended there
  uint32_t ToRead = 0;     // sectors not good at the start
  uint32_t Recovered = 0;  // of them, read from the disk
  uint32_t Repaired = 0;   // of them, first FAT sectors taken from the image's second copy
  int64_t StoppedAt = -1;  // the sector whose failure ended the passes
};

// The image that a whole-disk read of drive a leaves in Image's working folder, the one a resume
// without another name completes.
std::string WorkingDiskImage(const TFloppyImg& Image);

// Reads the map of ImagePath for ResumeRead; a last block open to the end of the disk ends at the
// image's end. A map in Image's working folder is taken only when it is this user's own file under
// one name and no link, as the image there is. False with one error line when the map cannot be taken.
bool ReadResumeMap(const TFloppyImg& Image, const std::string& ImagePath, const std::string& MapPath,
                   SectorStates& States, std::string& Error);

// Reads again, from the drive of Image's back-end factory, every sector of ImagePath whose state
// in Initial (one per sector of the disk) is not Good (a Repaired one too: the disk may give it yet),
// Passes times over the sectors still failing. Stretches never tried are read a chunk at a time,
// sector by sector only where a chunk fails; nothing past the end of the medium is read. A sector
// read is written into the image at its place and reported to Sink at once (with a checkpoint); a
// good sector is never touched. Before the drive is opened, a map that describes another image
// (another size than the image, or than a stopped read of its disk) is refused, as is - in the
// working folder - anything but the user's own plain file. Before anything is written, good sectors
// of the map spread over the disk are compared with the drive's: another disk is refused, and so
// is a disk that cannot be compared unless SameDiskConfirmed (the user said it is the same disk).
// A failed write of the image ends the passes (WriteFailure). After the passes a first FAT sector
// still bad is taken from the image's second copy where that one is good.
// Events of Image: DiskIOCallBack after each sector or chunk (Pos of Max in the pass, read true);
// OnErro for a failure that is not a data error at once, and for a data error in the last pass
// (earlier passes retry them silently); ProcessMessages after each sector or chunk.
TResumeResult ResumeRead(TFloppyImg& Image, const std::string& ImagePath, char Drive, const SectorStates& Initial,
                         SectorOutcomeSink& Sink, int Passes, bool SameDiskConfirmed = false);

}  // namespace dravik
