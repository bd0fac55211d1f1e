// The CopyQM reader (not built yet): no file is taken as CopyQM.
#include "formats/ArchiveImage.h"

namespace dravik {

bool LooksLikeCqm(const uint8_t*, size_t) { return false; }

bool ReadCqmImage(const uint8_t*, size_t, TArchiveDump&, std::string& error) {
  error = "CopyQM images cannot be read yet";
  return false;
}

}  // namespace dravik
