// The sector map as a grid of cylinders x heads x sectors: its geometry, from the boot parameters
// or the medium's size, and its text, one character per sector and one row per track side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rescue/SectorState.h"
#include "session/BootParams.h"

namespace dravik {

// Where a grid's geometry comes from. Unknown: no boot sector to go by and no standard floppy of
// the size, so the rows are runs of sectors, not tracks (one head, the last row short).
enum class GridBasis : uint8_t { MediumSize, BootSector, Unknown };

struct TGridGeometry {
  uint32_t Cylinders = 0;
  uint32_t Heads = 0;
  uint32_t SectorsPerTrack = 0;
  GridBasis Basis = GridBasis::MediumSize;
  bool operator==(const TGridGeometry&) const = default;
};

// The grid of a medium of SectorCount sectors: the boot parameters' sectors per track and heads
// when they divide it evenly (Boot may be null: pass it only when the boot sector was read good),
// else the geometry of the standard floppy of that size, else rows of 18 sectors.
TGridGeometry GridGeometry(uint32_t SectorCount, const TBootParams* Boot = nullptr);

// Whether the states say that sector 0 holds what the disk holds: a boot sector never read is
// zeros in the image, or the default parameters put there, and tells nothing of the disk.
bool BootSectorSound(const SectorStates& States);

// The boot parameters in the first sector of the image that States describe (of exactly that
// many sectors), for GridGeometry; false, Boot untouched, when the boot sector is not sound or
// the file is not that image.
bool GoodBootParams(const std::string& ImagePath, const SectorStates& States, TBootParams& Boot);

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

// The grid as text: "C00 H0 ++++++++++++++++++" per track side ("S0018 ..." by the first sector
// where the geometry is unknown), then "legend: + good, - bad" and a line saying where the
// geometry comes from.
std::vector<std::string> GridLines(const SectorStates& States, const TGridGeometry& Geometry);

// That last line: "geometry: 80 cylinders x 2 heads x 18 sectors, from the boot sector".
std::string GeometryLine(const TGridGeometry& Geometry, uint32_t SectorCount);

}  // namespace dravik
