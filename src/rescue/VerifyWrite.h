// The verify pass after a whole-disk write: every sector the write reached is read back, chunk by
// chunk, and compared with the image; a sector that differs or cannot be read is a mismatch.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "rescue/SectorState.h"
#include "session/FloppyImg.h"

namespace dravik {

struct TVerifyResult {
  bool Opened = false;               // the drive opened for reading back
  uint32_t Verified = 0;             // sectors read back equal to the image
  std::vector<uint32_t> Mismatch;    // sectors read back different from the image
  std::vector<uint32_t> Unreadable;  // sectors that could not be read back at all
  int64_t StoppedAt = -1;            // the sector whose failure ended the pass
};

// Told of each mismatch: the sector and the status of reading it back (0: it was read, but holds
// other bytes than the image). Returns whether the pass goes on.
using TOnMismatch = std::function<bool(uint32_t Sector, TSectorStatus Status)>;

// Reads back every sector that Written calls Written (the states of the write just made) and
// compares it with ImageFile, whose bytes past its end count as zeros, as the writer wrote them.
// Each outcome goes to Sink (Verified, or Mismatch for a sector that differs or cannot be read
// back) with a checkpoint per chunk. Uses Image's back-end factory, DiskIOCallBack (chunks done
// of chunks, read true) and ProcessMessages.
TVerifyResult VerifyWrite(TFloppyImg& Image, THandle ImageFile, char Drive, const SectorStates& Written,
                          SectorOutcomeSink* Sink, const TOnMismatch& OnMismatch);

}  // namespace dravik
