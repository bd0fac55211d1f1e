// The window's whole-disk transfers with their sector states: the floppy read into the working
// folder's a.img with its map a.img.map kept beside it (or resumed from that map), and a write
// read back and compared.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rescue/SectorState.h"
#include "session/FloppyImg.h"

namespace dravik {

struct TFloppyRead {
  bool Read = false;         // the image holds what was read
  bool AnotherDisk = false;  // a resume refused: the disk in the drive is not the image's
  bool Unconfirmed = false;  // a resume refused: no sector could be compared (ask, then SameDiskConfirmed)
  bool Busy = false;         // another read holds the working folder
  std::string Refusal;       // a resume refused, in one line (English, for the log of a fault)
  SectorStates States;       // of the whole disk, after the read
};

// Whether an earlier read left a.img and its map in the working folder to resume from.
bool CanResumeFloppy(const TFloppyImg& Image);

// Reads drive a: from scratch (ReadDisk, its map kept chunk by chunk), or resuming, one pass over
// the sectors the map does not call good. Image.TempImagePath names a.img afterwards; the
// session's events report as for ReadDisk. SameDiskConfirmed: the user said the disk in the drive
// is the image's, though it could not be compared. The working folder is locked meanwhile.
TFloppyRead ReadFloppy(TFloppyImg& Image, bool Resume, bool SameDiskConfirmed = false);

// The sectors of the disk that the image does not hold as the disk has them.
uint32_t SectorsNotRead(const SectorStates& States);

struct TFloppyWrite {
  bool Written = false;              // WriteDisk's result
  bool Verified = false;             // read back, every written sector equal to the image
  std::vector<uint32_t> Mismatch;    // sectors that read back other than written
  std::vector<uint32_t> Unreadable;  // sectors that could not be read back
  SectorStates States;               // of every sector the write meant to reach
};

// WriteDisk onto drive A, then (when Verify) every written sector read back; each mismatch is
// logged through AddLine and a failure to read back stops the pass as the window's error rule says.
// BeforeVerify runs between the two passes.
TFloppyWrite WriteFloppy(TFloppyImg& Image, THandle ImageFile, bool Verify, const std::function<void()>& BeforeVerify,
                         const std::function<void(const std::string& gbkLine)>& AddLine);

}  // namespace dravik
