// dravik-cli dfxml: the DFXML document of an image, with the damage its map finds, on standard
// output or into a new file.
#pragma once

#include <string>

#include "session/FloppyImg.h"

namespace dravik {

// mapPath empty: IMAGE.map when it exists. output empty: standard output.
int CommandDfxml(TFloppyImg& image, const std::string& path, const std::string& mapPath, const std::string& output);

}  // namespace dravik
