// Fuzz target: any bytes as a raw image - boot fields, FAT and directories - loaded, listed and
// extracted.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dravik::fuzz;
  RunSession(MemoryRawImage(data, size), ExtractionFor(data, size));
  return 0;
}
