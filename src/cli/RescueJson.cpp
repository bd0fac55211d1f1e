// The JSON forms of the rescue reports: names converted to UTF-8, areas and states as short keys.
#include "cli/RescueJson.h"

#include <algorithm>

#include "platform/GbkText.h"
#include "rescue/StateText.h"

namespace dravik {

std::string JsonPath(const std::string& gbkPath) {
  // Converted first: a "\" can be the second byte of a GBK character, never of a UTF-8 one.
  std::string path = GbkToUtf8(gbkPath);
  // Each backslash separator becomes "/", so "\DOCS\A.TXT" ends up as "DOCS/A.TXT" once the
  // leading one is dropped below.
  std::replace(path.begin(), path.end(), '\\', '/');
  // An empty path stays empty, and a root-only "\" becomes "".
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  return path;
}

nlohmann::json DamageJson(const TDamageReport& report) {
  nlohmann::json groups = nlohmann::json::array();
  for (const TDamageGroup& group : report.Groups) {
    nlohmann::json runs = nlohmann::json::array();
    for (const TSectorRun& run : group.Runs)
      runs.push_back({{"first", run.First}, {"count", run.Count}, {"state", StateKey(run.State)}});
    // Only entries of the listing carry a path; a group below a damaged folder does so only when a
    // path was found for it, and the volume's own areas get null.
    const bool entry = group.Area == DamageArea::File || group.Area == DamageArea::Folder ||
                       (group.Area == DamageArea::BelowDamagedFolder && !group.Path.empty());
    groups.push_back({{"area", AreaKey(group.Area)},
                      {"path", entry ? nlohmann::json(JsonPath(group.Path)) : nlohmann::json(nullptr)},
                      {"runs", runs}});
  }
  // Any layout source other than the boot sector or the media byte is reported as "unknown".
  const LayoutSource source = report.Layout.Source;
  return {{"sectors", report.SectorCount},
          {"bad", report.Bad},
          {"not_tried", report.NotTried},
          {"layout", source == LayoutSource::BootSector ? "boot-sector"
                     : source == LayoutSource::MediaByte ? "media-byte"
                                                         : "unknown"},
          {"fat_from_second_copy", report.FatFromSecondCopy},
          {"groups", groups}};
}

nlohmann::json GridJson(const SectorStates& states, const TGridGeometry& geometry) {
  nlohmann::json rows = nlohmann::json::array();
  // Rows of a geometry not known are runs of sectors, not track sides: they name no cylinder or head.
  const bool tracks = geometry.Basis != GridBasis::Unknown;
  for (const TGridRow& row : GridRows(states, geometry)) {
    nlohmann::json entry = {{"first", row.FirstSector}, {"cells", row.Cells}};
    // Cylinder and head are set only for a known geometry; with an unknown one a row is a plain
    // run of sectors.
    if (tracks) entry["cylinder"] = row.Cylinder, entry["head"] = row.Head;
    rows.push_back(entry);
  }
  nlohmann::json legend = nlohmann::json::object();
  // The legend lists only the states LegendStates returns, each keyed by the one character the
  // grid draws for it.
  for (SectorState state : LegendStates(states)) legend[std::string(1, GridChar(state))] = StateKey(state);
  // Any known basis other than the boot sector reads as "medium-size".
  const char* basis = geometry.Basis == GridBasis::BootSector ? "boot-sector"
                      : tracks                                 ? "medium-size"
                                                               : "unknown";
  // row_sectors is geometry.SectorsPerTrack even when the three geometry fields are null.
  return {{"geometry", basis},
          {"cylinders", tracks ? nlohmann::json(geometry.Cylinders) : nlohmann::json(nullptr)},
          {"heads", tracks ? nlohmann::json(geometry.Heads) : nlohmann::json(nullptr)},
          {"sectors_per_track", tracks ? nlohmann::json(geometry.SectorsPerTrack) : nlohmann::json(nullptr)},
          {"row_sectors", geometry.SectorsPerTrack},
          {"sectors", states.size()},
          {"rows", rows},
          {"legend", legend}};
}

}  // namespace dravik
