// The outcome of each sector of a whole-disk transfer, and the small interface through which the
// disk reader and writer report it. Plain data: the mapfile, damage report and grid work on it.
#pragma once

#include <cstdint>
#include <vector>

namespace dravik {

enum class SectorState : uint8_t {
  NotTried,   // past a stop or past the end of the medium ('?' in a mapfile)
  Good,       // read as it is on the disk ('+')
  Repaired,   // a first-FAT sector filled from the second copy ('+')
  Bad,        // stayed unreadable, stored as zeros ('-')
  Written,    // written, not yet read back
  Failed,     // the write failed
  NotWritten, // the write stopped before it
  Verified,   // read back equal to the image
  Mismatch,   // read back different, or unreadable on read-back
  // Failed blocks of a map that GNU ddrescue left unfinished: unreadable, and not yet read sector
  // by sector ('*': not trimmed; '/': not scraped). Bad to every use but the map's own display.
  NotTrimmed,
  NotScraped,
};

// One state per 512-byte sector, sector 0 first.
using SectorStates = std::vector<SectorState>;

// The image holds the disk's bytes for this sector ('+' in a mapfile): a resumed read leaves it be.
inline bool HoldsDiskData(SectorState state) { return state == SectorState::Good || state == SectorState::Repaired; }

// Told of each sector's outcome as the transfer goes; the reader and writer call it, the rescue
// code implements it (a map kept up to date on disk, the window's grid).
class SectorOutcomeSink {
 public:
  virtual ~SectorOutcomeSink() = default;
  // The medium holds this many sectors (called again when the boot sector tells the real size).
  virtual void SetSectorCount(uint32_t count) = 0;
  virtual void SetState(uint32_t first, uint32_t count, SectorState state) = 0;
  // A chunk is done and stored: a good moment to put the map on disk.
  virtual void Checkpoint() = 0;
};

}  // namespace dravik
