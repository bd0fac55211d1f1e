// A resumed read: the sectors of an image that its states do not call good are read again from
// the drive, one at a time and in as many passes as asked, and merged into the same image.
#pragma once

#include <cstdint>
#include <string>

#include "rescue/SectorState.h"
#include "session/FloppyImg.h"

namespace dravik {

struct TResumeResult {
  bool Read = false;       // the drive opened and the passes ran (they may have stopped)
  std::string Refusal;     // why nothing was read: one line naming the file or the disk
  bool AnotherDisk = false;  // refused because the drive holds another disk
  uint32_t ToRead = 0;     // sectors not good at the start
  uint32_t Recovered = 0;  // of them, read from the disk
  uint32_t Repaired = 0;   // of them, first FAT sectors taken from the image's second copy
  int64_t StoppedAt = -1;  // the sector whose failure ended the passes
};

// The image that a whole-disk read of drive a leaves in Image's working folder, the one a resume
// without another name completes.
std::string WorkingDiskImage(const TFloppyImg& Image);

// Reads again, from the drive of Image's back-end factory, every sector of ImagePath whose state
// in Initial (one per sector of the disk) is not good, one at a time, Passes times over the sectors still failing. A sector read
// is written into the image at its place and reported to Sink at once (with a checkpoint); a good
// sector is never touched. A disk whose boot sector differs from the image's (both good) is
// refused before anything is written. After the passes a first FAT sector still bad is taken
// from the image's second copy where that one is good.
// Events of Image: DiskIOCallBack after each sector (Pos of Max in the pass, read true);
// OnErro for a failure that is not a data error at once, and for a data error in the last pass
// (earlier passes retry them silently); ProcessMessages after each sector.
TResumeResult ResumeRead(TFloppyImg& Image, const std::string& ImagePath, char Drive, const SectorStates& Initial,
                         SectorOutcomeSink& Sink, int Passes);

}  // namespace dravik
