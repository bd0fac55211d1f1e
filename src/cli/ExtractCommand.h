// The extract command of dravik-cli: the image's tree into a folder, with one error line for
// each node that could not be written and a summary with the total written.
#pragma once

#include <string>

#include "session/FloppyImg.h"

namespace dravik {

int CommandExtract(TFloppyImg& image, const std::string& path, const std::string& folder);

}  // namespace dravik
