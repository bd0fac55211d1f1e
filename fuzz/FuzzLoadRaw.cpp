// Fuzz target: any bytes as a raw image - boot fields, FAT and directories - loaded and listed.
#include "FuzzSupport.h"
#include "session/FloppyImg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dravik::TFloppyImg image;
  image.TestInfo = [](dravik::TFloppyImg*, const std::string&) {};
  image.LoadImage(dravik::fuzz::WriteImage(dravik::fuzz::AsRawImage(data, size)));
  image.ListTree(image.Root.get());
  return 0;
}
