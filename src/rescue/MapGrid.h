// The sector map as a grid of cylinders x heads x sectors: its geometry, from the boot parameters
// or the medium's size, and its text, one character per sector and one row per track side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rescue/SectorState.h"
#include "session/BootParams.h"

namespace dravik {

struct TGridGeometry {
  uint32_t Cylinders = 0;
  uint32_t Heads = 0;
  uint32_t SectorsPerTrack = 0;
  bool operator==(const TGridGeometry&) const = default;
};

// The grid of a medium of SectorCount sectors: the boot parameters' sectors per track and heads
// when they divide it evenly (Boot may be null), else the geometry of the standard floppy of that
// size, else rows of 18 sectors on one head, the last row short.
TGridGeometry GridGeometry(uint32_t SectorCount, const TBootParams* Boot = nullptr);

// One track side: where it starts and one character per sector (GridChar).
struct TGridRow {
  uint32_t Cylinder = 0;
  uint32_t Head = 0;
  uint32_t FirstSector = 0;
  std::string Cells;
};
std::vector<TGridRow> GridRows(const SectorStates& States, const TGridGeometry& Geometry);

// The states that occur in States, each once: a read's from good to not tried, then a write's.
std::vector<SectorState> LegendStates(const SectorStates& States);

// The grid as text: "C00 H0 ++++++++++++++++++" per track side, then "legend: + good, - bad".
std::vector<std::string> GridLines(const SectorStates& States, const TGridGeometry& Geometry);

}  // namespace dravik
