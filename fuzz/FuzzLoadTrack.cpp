// Fuzz target: any bytes as an image file, reaching the compressed track recogniser and expander
// (and the other recognisers, which come first or after), then listing and extraction.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dravik::fuzz;
  RunSession(MemoryImage(data, size), ExtractionFor(data, size));
  return 0;
}
