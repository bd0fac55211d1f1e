// Loading the image a command works on: quietly, the file closed again, and one error line
// that says why when nothing could be loaded.
#pragma once

#include <cstdint>
#include <string>

#include "session/FloppyImg.h"
#include "session/LoadFailure.h"

namespace dravik {

// Loads path quietly and closes the file again; on failure prints the error line. When bytes is
// given, it receives the size of the raw image loaded (the converted dump for other formats).
int LoadQuietly(TFloppyImg& image, const std::string& path, int64_t* bytes = nullptr);

// Loads path as LoadQuietly does, but leaves the image open (ImageHandle: the raw dump, converted
// when the image is of another format) for reading its bytes; the caller closes it.
int LoadForReading(TFloppyImg& image, const std::string& path);

}  // namespace dravik
