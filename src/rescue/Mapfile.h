// GNU ddrescue's mapfile: sector states written beside an image and read back, so that a read can
// be resumed by Dravik or by ddrescue. Positions and sizes are bytes; sectors are 512 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rescue/SectorState.h"

namespace dravik {

// The most sectors a map read without a known disk size may describe (a 128 MiB medium): enough
// for every floppy and superfloppy, small enough that a hostile map cannot take much memory.
constexpr uint32_t MaxMapSectors = 1u << 18;

// The map beside an image: IMAGE.map.
std::string MapPathFor(const std::string& ImagePath);

// The comment line that names a run of first-FAT sectors filled from the second copy: they stay '-'
// for ddrescue, which must still try the disk, and read back as Repaired. POS and SIZE follow it.
constexpr std::string_view RepairedNote = "# repaired from the second FAT copy:";

// Reads MAPFILE into one state per sector ('+' Good, '-' Bad, '*' NotTrimmed, '/' NotScraped, '?'
// NotTried; a '-' run named by a RepairedNote Repaired). ExpectedSectors, when not 0, is the size
// the map must describe. OpenEndSectors, when not 0 (and no size is expected), is where a last
// block open to the end of the disk ends: the size of the image or device it describes. On failure
// returns false, leaves States empty and sets Error to one line naming the file and the line at fault.
bool ReadMapfile(const std::string& MapPath, uint32_t ExpectedSectors, SectorStates& States, std::string& Error,
                 uint32_t OpenEndSectors = 0);

// The same over text already in memory; Name stands for the file in the error line.
bool ParseMapfile(std::string_view Text, const std::string& Name, uint32_t ExpectedSectors, SectorStates& States,
                  std::string& Error, uint32_t OpenEndSectors = 0);

// The mapfile text of the states (what WriteMapfile puts on disk).
std::string FormatMapfile(const SectorStates& States);

// Writes the states as a mapfile: a new file beside MapPath, then put in its place, so that the
// map on disk is always whole. Written/Verified count as '+', Failed/Mismatch/Bad as '-',
// Repaired as '-' named by a RepairedNote, NotWritten as '?', NotTrimmed and NotScraped as they were read.
bool WriteMapfile(const std::string& MapPath, const SectorStates& States, std::string& Error);

// A sink that keeps States and writes the mapfile at every checkpoint.
class MapfileKeeper : public SectorOutcomeSink {
 public:
  explicit MapfileKeeper(std::string MapPath, SectorStates Initial = {});
  void SetSectorCount(uint32_t count) override;
  void SetState(uint32_t first, uint32_t count, SectorState state) override;
  void Checkpoint() override;
  const SectorStates& States() const { return states_; }
  // The first failure to write the map, if any (a transfer goes on; the host reports it).
  const std::string& LastError() const { return lastError_; }

 private:
  std::string mapPath_;
  SectorStates states_;
  bool changed_ = true;
  std::string lastError_;
};

}  // namespace dravik
