// Fuzz target: any bytes as an image file, reaching the compressed track recogniser and expander
// (and the other recognisers, which come first or after).
#include "FuzzSupport.h"
#include "session/FloppyImg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dravik::TFloppyImg image;
  image.TestInfo = [](dravik::TFloppyImg*, const std::string&) {};
  image.LoadImage(dravik::fuzz::WriteImage(std::vector<uint8_t>(data, data + size)));
  image.ListTree(image.Root.get());
  return 0;
}
