// The sector map as a grid of cylinders x heads x sectors: its geometry, from the boot parameters
// or the medium's size, and its text, one character per sector and one row per track side.
#include "rescue/MapGrid.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/FileHandle.h"
#include "rescue/StateText.h"

namespace dravik {
namespace {

// The standard floppy formats by their sector count.
constexpr struct {
  uint32_t sectors;
  TGridGeometry geometry;
} StandardFloppies[] = {
    {320, {40, 1, 8}},    {360, {40, 1, 9}},    {640, {40, 2, 8}},    {720, {40, 2, 9}},
    {1440, {80, 2, 9}},   {1600, {80, 2, 10}},  {1640, {82, 2, 10}},  {2400, {80, 2, 15}},
    {2880, {80, 2, 18}},  {2952, {82, 2, 18}},  {3200, {80, 2, 20}},  {3360, {80, 2, 21}},
    {3444, {82, 2, 21}},  {5760, {80, 2, 36}},
};
// The row width used when neither a boot sector nor a standard size gives a geometry.
constexpr uint32_t FallbackSectorsPerTrack = 18;
// Bounds that a boot sector's heads and sectors per track must keep before they are trusted.
constexpr uint32_t MostHeads = 255;
constexpr uint32_t MostSectorsPerTrack = 255;

}  // namespace

// Boot parameters win only when both values lie in 1..255 and the tracks divide the sector count
// exactly. With 2880 sectors, 18 per track and 2 heads, that gives 2880 / 36 = 80 cylinders.
// Otherwise the table is matched by the exact count; its entries leave Basis at its default.
TGridGeometry GridGeometry(uint32_t SectorCount, const TBootParams* Boot) {
  if (Boot != nullptr) {
    const uint32_t perTrack = Boot->SectorsPerTrack;
    const uint32_t heads = Boot->Heads;
    if (perTrack >= 1 && perTrack <= MostSectorsPerTrack && heads >= 1 && heads <= MostHeads && SectorCount != 0 &&
        SectorCount % (perTrack * heads) == 0)
      return {SectorCount / (perTrack * heads), heads, perTrack, GridBasis::BootSector};
  }
  for (const auto& floppy : StandardFloppies)
    if (floppy.sectors == SectorCount) return floppy.geometry;
  // Rounds up so that every sector lands in a row: 100 sectors give (100 + 17) / 18 = 6 rows, and
  // the last row holds 10.
  return {(SectorCount + FallbackSectorsPerTrack - 1) / FallbackSectorsPerTrack, 1, FallbackSectorsPerTrack,
          GridBasis::Unknown};
}

// Sector 0 counts when its state holds disk data, or when it was verified or written.
bool BootSectorSound(const SectorStates& States) {
  return !States.empty() && (HoldsDiskData(States[0]) || States[0] == SectorState::Verified ||
                             States[0] == SectorState::Written);
}

// Boot is changed only on success, so a caller's earlier value survives a false return.
bool GoodBootParams(const std::string& ImagePath, const SectorStates& States, TBootParams& Boot) {
  if (!BootSectorSound(States)) return false;
  int error = 0;
  THandle image = OpenForReading(ImagePath, &error);
  if (image <= 0) return false;
  uint8_t sector[SectorBytes];
  // The image must be exactly as long as the map's sectors. A smaller medium's map beside a larger
  // image, as ReadImageMap allows, is refused here, because that image's sector 0 is not the
  // disk's.
  const bool whole = HandleSize(image) == static_cast<int64_t>(States.size() * SectorBytes) &&
                     ReadAt(image, 0, sector, sizeof sector) == sizeof sector;
  CloseHandle(image);
  if (!whole) return false;
  TBootParams boot{};
  CopyBootParams(boot, sector);
  // Parameters that give a sector size other than SectorBytes are refused, and the caller keeps
  // the size-based grid.
  if (boot.BytesPerSector != SectorBytes) return false;
  Boot = boot;
  return true;
}

std::string GeometryLine(const TGridGeometry& Geometry, uint32_t SectorCount) {
  if (Geometry.Basis == GridBasis::Unknown)
    return "geometry: unknown (no good boot sector, no standard floppy of " + std::to_string(SectorCount) +
           " sectors); rows of " + std::to_string(Geometry.SectorsPerTrack) + " sectors by their first sector";
  return "geometry: " + std::to_string(Geometry.Cylinders) + " cylinders x " + std::to_string(Geometry.Heads) +
         " heads x " + std::to_string(Geometry.SectorsPerTrack) + " sectors, " +
         (Geometry.Basis == GridBasis::BootSector ? "from the boot sector"
                                                  : "from the size (the standard floppy of " +
                                                        std::to_string(SectorCount) + " sectors)");
}

std::vector<TGridRow> GridRows(const SectorStates& States, const TGridGeometry& Geometry) {
  std::vector<TGridRow> rows;
  // Zero is raised to 1, so the division below never divides by zero and the loop always moves on.
  const uint32_t perTrack = std::max<uint32_t>(Geometry.SectorsPerTrack, 1);
  const uint32_t heads = std::max<uint32_t>(Geometry.Heads, 1);
  for (uint32_t first = 0; first < States.size(); first += perTrack) {
    // A track number splits into cylinder and head: with 18 per track and 2 heads, sector 54
    // starts track 3, which is cylinder 1, head 1.
    const uint32_t track = first / perTrack;
    TGridRow row{track / heads, track % heads, first, {}};
    // The last row is short when the count is not a whole number of tracks.
    const uint32_t end = std::min<uint32_t>(first + perTrack, static_cast<uint32_t>(States.size()));
    for (uint32_t s = first; s < end; ++s) row.Cells += GridChar(States[s]);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<SectorState> LegendStates(const SectorStates& States) {
  // A read's states first, then a write's, each from the best to the worst.
  constexpr SectorState Order[] = {SectorState::Good,       SectorState::Repaired,   SectorState::Bad,
                                   SectorState::NotTrimmed, SectorState::NotScraped, SectorState::NotTried,
                                   SectorState::Verified,   SectorState::Written,    SectorState::Mismatch,
                                   SectorState::Failed,     SectorState::NotWritten};
  // Marks which states occur, so that the legend lists only those, in Order's sequence and not in
  // the order of the sectors.
  std::vector<bool> seen(std::size(Order), false);
  for (SectorState state : States) seen[static_cast<size_t>(state)] = true;
  std::vector<SectorState> legend;
  for (SectorState state : Order)
    if (seen[static_cast<size_t>(state)]) legend.push_back(state);
  return legend;
}

std::vector<std::string> GridLines(const SectorStates& States, const TGridGeometry& Geometry) {
  const std::vector<TGridRow> rows = GridRows(States, Geometry);
  const bool tracks = Geometry.Basis != GridBasis::Unknown;
  // Numbers are padded to the widest label: for cylinders at least 2 digits, for first sectors at
  // least 4; a last row at sector 19998 widens every label to 5.
  const uint32_t last = rows.empty() ? 0 : tracks ? rows.back().Cylinder : rows.back().FirstSector;
  const int digits = std::max<int>(tracks ? 2 : 4, static_cast<int>(std::to_string(last).size()));
  std::vector<std::string> lines;
  for (const TGridRow& row : rows) {
    char head[32];
    if (tracks)
      std::snprintf(head, sizeof head, "C%0*u H%u ", digits, row.Cylinder, row.Head);
    else
      std::snprintf(head, sizeof head, "S%0*u ", digits, row.FirstSector);
    lines.push_back(head + row.Cells);
  }
  std::string legend = "legend:";
  for (SectorState state : LegendStates(States))
    legend += std::string(legend.size() > 7 ? ", " : " ") + GridChar(state) + " " + StateWord(state);
  lines.push_back(legend);
  // The geometry line comes last, after the legend, and says where the rows' shape came from.
  lines.push_back(GeometryLine(Geometry, static_cast<uint32_t>(States.size())));
  return lines;
}

}  // namespace dravik
