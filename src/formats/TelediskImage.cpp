// The Teledisk reader (not built yet): no file is taken as Teledisk.
#include "formats/ArchiveImage.h"

namespace dravik {

bool LooksLikeTd0(const uint8_t*, size_t) { return false; }

bool ReadTd0Image(const uint8_t*, size_t, TArchiveDump&, std::string& error) {
  error = "Teledisk images cannot be read yet";
  return false;
}

}  // namespace dravik
