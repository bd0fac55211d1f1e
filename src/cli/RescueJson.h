// The JSON forms of the rescue reports: the damage report with its groups and runs.
#pragma once

#include <nlohmann/json.hpp>

#include "rescue/DamageReport.h"

namespace dravik {

// {"sectors", "bad", "not_tried", "groups": [{"area", "path", "runs": [{"first", "count", "state"}]}]};
// path is UTF-8 with "/" between names, like the listing's, and null for the areas of the volume.
nlohmann::json DamageJson(const TDamageReport& report);

// The listing's form of a path of the damage report.
std::string JsonPath(const std::string& gbkPath);

}  // namespace dravik
