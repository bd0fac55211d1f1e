// The file name that a converted image gets in the working folder: the file-name part of the
// upper-cased path with its extension replaced by ".Im~".
#include "session/TempImageName.h"

#include "platform/GbkText.h"

namespace dravik {

std::string TempImageName(const std::string& upperPath) {
  size_t nameStart = 0;
  for (size_t i = 0; i < upperPath.size(); i += GbkCharLength(upperPath, i)) {
    const char c = upperPath[i];
    if (GbkCharLength(upperPath, i) == 1 && (c == '/' || c == '\\' || c == ':')) nameStart = i + 1;
  }
  std::string name = upperPath.substr(nameStart);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name + ".Im~";
}

}  // namespace dravik
