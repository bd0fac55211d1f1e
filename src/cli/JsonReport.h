// The JSON forms of the listing and of the boot parameters: names converted to UTF-8, stamps
// as ISO 8601 local date-times (null where a stamp is not a real date).
#pragma once

#include <nlohmann/json.hpp>

#include "fat/DirTreeNode.h"
#include "session/BootParams.h"

namespace dravik {

// One object per node, in the order of the listing.
nlohmann::json TreeJson(const TDirTreeNode* root);

nlohmann::json BootJson(const TBootParams& boot);

}  // namespace dravik
