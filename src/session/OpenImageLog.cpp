// The log of opening an image, as the window shows it and the command line prints it:
// the listing, the boot-parameter report and "Loaded... " with the path.
#include "session/OpenImageLog.h"

#include <cstring>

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
    if (result == LoadedArchiveImage) addLine(ArchiveSummary(image.ArchiveFacts));
  }
  if (!image.ArchiveError.empty())
    addLine("\xCE\xDE\xB7\xA8\xB6\xC1\xC8\xA1\xB5\xB5\xB0\xB8\xBE\xB5\xCF\xF1: " + VisibleControls(image.ArchiveError));  // 无法读取档案镜像
  // A conversion that the working folder could not hold is no unknown format: the log says why.
  if (result == LoadNothing && image.ConvertError != 0)
    addLine("\xCE\xDE\xB7\xA8\xD0\xB4\xC8\xEB\xD7\xAA\xBB\xBB\xB5\xC4\xBE\xB5\xCF\xF1 " +  // 无法写入转换的镜像
            VisibleControls(Utf8ToGbk(image.TempImagePath)) + ": " + Utf8ToGbk(std::strerror(image.ConvertError)));
  CloseHandle(image.ImageHandle);
  image.ImageHandle = NoHandle;  // also after a failed open
  // The log is GBK text; the path is a native (UTF-8) name.
  addLine("Loaded... " + VisibleControls(Utf8ToGbk(path)));
  return result;
}

}  // namespace dravik
