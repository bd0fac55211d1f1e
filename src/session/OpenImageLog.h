// The log of opening an image, as the window shows it and the command line prints it:
// the listing, the boot-parameter report and "Loaded... " with the path.
#pragma once

#include <functional>
#include <string>

#include "session/FloppyImg.h"

namespace dravik {

using TAddLine = std::function<void(const std::string& line)>;

// Loads path into image and appends its log through addLine; the host's TestInfo handler is
// expected to append to the same log. imagePath becomes the current image (the converted file
// after a conversion). The image handle is closed afterwards; tree and FAT copy stay.
// Returns the LoadImage result.
int OpenImageWithLog(TFloppyImg& image, const std::string& path, std::string& imagePath, const TAddLine& addLine);

}  // namespace dravik
