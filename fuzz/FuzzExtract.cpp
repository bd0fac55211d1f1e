// Fuzz target: any bytes as a raw image, loaded, listed and extracted into a scratch folder.
#include "FuzzSupport.h"
#include "session/FloppyImg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dravik::TFloppyImg image;
  image.TestInfo = [](dravik::TFloppyImg*, const std::string&) {};
  if (image.LoadImage(dravik::fuzz::WriteImage(dravik::fuzz::AsRawImage(data, size))) == dravik::LoadNothing) return 0;
  image.ListTree(image.Root.get());
  image.ExtractTree(image.Root.get(), dravik::fuzz::FreshFolder());
  return 0;
}
