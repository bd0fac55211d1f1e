// File names that Windows would take for something else, made plain: reserved device names,
// names ending in a dot or a space, and characters that Windows gives a meaning or refuses.
#include "platform/WindowsName.h"

#include <cstdio>
#include <string_view>

namespace dravik {

namespace {
std::string Escaped(unsigned char c) {
  char text[4];
  std::snprintf(text, sizeof text, "%%%02X", c);
  return text;
}

// The separators too: a name is one name, even where a byte that did not decode left one behind.
bool RefusedCharacter(unsigned char c) {
  return c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*' || c == '\\' ||
         c == '/';
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0..COM9 and LPT0..LPT9, in any case, as the part
// before the first dot once trailing spaces are dropped (Windows drops them too).
bool IsDeviceName(std::string_view base) {
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string upper;
  for (char c : base) upper += Upper(c);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (upper == device) return true;
  if (upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0))
    return upper[3] >= '0' && upper[3] <= '9';
  // COM and LPT with a superscript digit one, two or three (U+00B9, U+00B2, U+00B3 in UTF-8).
  if (upper.size() == 5 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0))
    return upper[3] == '\xC2' && (upper[4] == '\xB9' || upper[4] == '\xB2' || upper[4] == '\xB3');
  return false;
}
}  // namespace

std::string WindowsSafeName(const std::string& name) {
  const size_t dot = name.find('.');
  const size_t baseLength = dot == std::string::npos ? name.size() : dot;
  // The character to escape in a device name: the last one before the dot (or the trailing blanks).
  size_t deviceMark = std::string::npos;
  if (IsDeviceName(std::string_view(name).substr(0, baseLength))) {
    deviceMark = baseLength;
    while (deviceMark > 0 && name[deviceMark - 1] == ' ') --deviceMark;
    --deviceMark;
    // A superscript digit is two bytes: escape the lead letter's last ASCII neighbour instead.
    if (static_cast<unsigned char>(name[deviceMark]) >= 0x80) deviceMark -= 2;
  }
  size_t keptEnd = name.size();
  while (keptEnd > 0 && (name[keptEnd - 1] == '.' || name[keptEnd - 1] == ' ')) --keptEnd;

  std::string safe;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (RefusedCharacter(c) || i >= keptEnd || i == deviceMark)
      safe += Escaped(c);
    else
      safe += name[i];
  }
  return safe;
}

}  // namespace dravik
