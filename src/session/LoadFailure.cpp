// Why LoadImage gave nothing, in words: the system's reason for a failed open or conversion, or
// that the file is of no format the session knows.
#include "session/LoadFailure.h"

#include <cstring>

namespace dravik {

std::string LoadFailure(const TFloppyImg& image) {
  if (image.LastOpenError != 0) return std::strerror(image.LastOpenError);
  if (image.ConvertError != 0)
    return "cannot convert it into " + image.TempImagePath + ": " + std::strerror(image.ConvertError);
  if (!image.ArchiveError.empty()) return image.ArchiveError;
  return "not a floppy image of a known format";
}

}  // namespace dravik
