// The JSON forms of the rescue reports: the damage report with its groups and runs, the map grid.
#pragma once

#include <nlohmann/json.hpp>

#include "rescue/DamageReport.h"
#include "rescue/MapGrid.h"

namespace dravik {

// {"sectors", "bad", "not_tried", "groups": [{"area", "path", "runs": [{"first", "count", "state"}]}]};
// path is UTF-8 with "/" between names, like the listing's, and null for the areas of the volume.
nlohmann::json DamageJson(const TDamageReport& report);

// {"geometry": "boot-sector" | "medium-size" | "unknown", "cylinders", "heads", "sectors_per_track"
// (null when unknown), "row_sectors", "sectors", "rows": [{"cylinder", "head", "first", "cells"}]
// (no cylinder or head when unknown), "legend": {"+": "good", "?": "not-tried", ...}}: the grid of
// GridLines, one character per sector.
nlohmann::json GridJson(const SectorStates& states, const TGridGeometry& geometry);

// The listing's form of a path of the damage report.
std::string JsonPath(const std::string& gbkPath);

}  // namespace dravik
