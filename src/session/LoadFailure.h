// Why LoadImage gave nothing, in words: the system's reason for a failed open or conversion, or
// that the file is of no format the session knows.
#pragma once

#include <string>

#include "session/FloppyImg.h"

namespace dravik {

std::string LoadFailure(const TFloppyImg& image);

}  // namespace dravik
