// The file name that a converted image gets in the working folder: the file-name part of the
// upper-cased path with its extension replaced by ".Im~".
#include "session/TempImageName.h"

namespace dravik {

namespace {
bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool IsGbkTrail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }
}  // namespace

std::string TempImageName(const std::string& upperPath) {
  size_t nameStart = 0;
  for (size_t i = 0; i < upperPath.size(); ++i) {
    auto c = static_cast<unsigned char>(upperPath[i]);
    if (IsGbkLead(c) && i + 1 < upperPath.size() && IsGbkTrail(static_cast<unsigned char>(upperPath[i + 1]))) {
      ++i;
      continue;
    }
    if (c == '/' || c == '\\' || c == ':') nameStart = i + 1;
  }
  std::string name = upperPath.substr(nameStart);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name + ".Im~";
}

}  // namespace dravik
