// Loading the image a command works on: quietly, the file closed again, and one error line
// that says why when nothing could be loaded.
#include "cli/ImageLoad.h"

#include "cli/CliOutput.h"

namespace dravik {

int LoadQuietly(TFloppyImg& image, const std::string& path, int64_t* bytes) {
  const int result = LoadForReading(image, path);
  if (bytes != nullptr) *bytes = HandleSize(image.ImageHandle);
  CloseHandle(image.ImageHandle);
  image.ImageHandle = NoHandle;
  return result;
}

int LoadForReading(TFloppyImg& image, const std::string& path) {
  const int result = image.LoadImage(path);
  if (result == LoadNothing) TCliOutput::Error(path, LoadFailure(image));
  return result;
}

}  // namespace dravik
