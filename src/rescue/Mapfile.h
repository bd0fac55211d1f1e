// GNU ddrescue's mapfile: sector states written beside an image and read back, so that a read can
// be resumed by Dravik or by ddrescue. Positions and sizes are bytes; sectors are 512 bytes.
#pragma once

#include <cstdint>
#include <string>

#include "rescue/SectorState.h"

namespace dravik {

// Reads MAPFILE into one state per sector ('+' Good, '-' and '/' and '*' Bad, '?' NotTried).
// ExpectedSectors, when not 0, is the size the map must describe. On failure returns false, leaves
// States empty and sets Error to one line naming the file and the line at fault.
bool ReadMapfile(const std::string& MapPath, uint32_t ExpectedSectors, SectorStates& States, std::string& Error);

// Writes the states as a mapfile: a new file beside MapPath, then renamed over it, so that the
// map on disk is always whole. Written/Verified count as '+', Failed/Mismatch/Bad as '-'.
bool WriteMapfile(const std::string& MapPath, const SectorStates& States, std::string& Error);

// A sink that keeps States and writes the mapfile at every checkpoint.
class MapfileKeeper : public SectorOutcomeSink {
 public:
  MapfileKeeper(std::string MapPath, SectorStates Initial = {});
  void SetSectorCount(uint32_t count) override;
  void SetState(uint32_t first, uint32_t count, SectorState state) override;
  void Checkpoint() override;
  const SectorStates& States() const { return states_; }
  // The first failure to write the map, if any (a transfer goes on; the host reports it).
  const std::string& LastError() const { return lastError_; }

 private:
  std::string mapPath_;
  SectorStates states_;
  std::string lastError_;
};

}  // namespace dravik
