// The log of opening an image, as the window shows it and the command line prints it:
// the listing, the boot-parameter report and "Loaded... " with the path.
#include "session/OpenImageLog.h"

#include "platform/GbkText.h"
#include "platform/VisibleText.h"

namespace dravik {

int OpenImageWithLog(TFloppyImg& image, const std::string& givenPath, std::string& imagePath, const TAddLine& addLine) {
  // A copy: the caller may pass a field of the session, which loading rewrites.
  const std::string path = givenPath;
  imagePath = path;
  int result = image.LoadImage(imagePath);
  if (result > LoadNothing) {
    if (result > LoadedRaw) imagePath = image.TempImagePath;
    image.ListTree(image.Root.get());
    for (const std::string& line : BootReportLines(image.Boot)) addLine(line);
  }
  CloseHandle(image.ImageHandle);
  image.ImageHandle = NoHandle;  // also after a failed open
  // The log is GBK text; the path is a native (UTF-8) name.
  addLine("Loaded... " + VisibleControls(Utf8ToGbk(path)));
  return result;
}

}  // namespace dravik
