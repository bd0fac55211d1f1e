// The file name that an image name is extracted under, one set of rules for each system the
// program runs on, and the names that extraction must pass over because they would reach outside
// their folder.
#include "fat/ExtractName.h"

#include <cstdint>

#include "platform/GbkText.h"
#include "platform/HostPlatform.h"

namespace dravik {

namespace {
// An extension longer than this is no extension worth keeping when a name must be shortened.
constexpr size_t MaxKeptExtensionBytes = 32;
constexpr char Hex[] = "0123456789ABCDEF";

void AppendEscaped(std::string& out, unsigned char c) {
  out += '%';
  out += Hex[c >> 4];
  out += Hex[c & 0x0F];
}

uint64_t NameHash(std::string_view text) {
  uint64_t hash = 0xCBF29CE484222325ull;  // 64-bit FNV-1a
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// What a part of a name counts against the limit: its bytes, or its UTF-16 units.
enum class TMeasure { Bytes, Utf16Units };

size_t Measured(std::string_view text, TMeasure measure) {
  return measure == TMeasure::Bytes ? text.size() : Utf16Units(text);
}

std::string Shortened(const std::string& name, std::string_view gbkName, size_t limit, TMeasure measure) {
  std::string extension;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= MaxKeptExtensionBytes) extension = name.substr(dot);
  std::string tag = "~";
  const uint64_t hash = NameHash(gbkName);
  for (int shift = 60; shift >= 0; shift -= 4) tag += Hex[(hash >> shift) & 0x0F];
  const size_t budget = limit - tag.size() - Measured(extension, measure);
  // Whole UTF-8 characters only (continuation bytes are 10xxxxxx), as many as the budget holds.
  size_t keep = 0;
  size_t used = 0;
  while (keep < name.size()) {
    size_t end = keep + 1;
    while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) ++end;
    const size_t cost = Measured(std::string_view(name).substr(keep, end - keep), measure);
    if (used + cost > budget) break;
    used += cost;
    keep = end;
  }
  return name.substr(0, keep) + tag + extension;
}

std::string Bounded(std::string name, std::string_view gbkName, size_t limit, TMeasure measure) {
  return Measured(name, measure) > limit ? Shortened(name, gbkName, limit, measure) : name;
}

// The name as UTF-8 with "%", "/" and NUL escaped. They are below 0x40 and so never the second
// byte of a GBK character: cutting the name at them never splits one.
std::string EscapedUtf8(std::string_view gbkName) {
  std::string name;
  size_t start = 0;
  for (size_t i = 0; i <= gbkName.size(); ++i) {
    if (i < gbkName.size() && gbkName[i] != '%' && gbkName[i] != '/' && gbkName[i] != '\0') continue;
    name += GbkToUtf8(gbkName.substr(start, i - start));
    if (i < gbkName.size()) AppendEscaped(name, static_cast<unsigned char>(gbkName[i]));
    start = i + 1;
  }
  return name;
}

// Characters Windows refuses in a name or gives a meaning; the separators too, since a byte
// that did not decode as GBK may leave a "\" of its own in the UTF-8 name.
bool RefusedOnWindows(unsigned char c) {
  return c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*' || c == '\\' ||
         c == '/';
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0..COM9 and LPT0..LPT9, in any case, as the part
// before the first dot once trailing spaces are dropped (Windows drops them too). The device
// names with a superscript digit have no GBK form, so no image name reaches them.
bool IsDeviceName(std::string_view base) {
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string upper;
  for (char c : base) upper += Upper(c);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (upper == device) return true;
  return upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) && upper[3] >= '0' &&
         upper[3] <= '9';
}

// Escapes the characters Windows would misread; "%" was escaped before, so an escape made here
// never meets one that was in the name.
std::string WindowsSafe(const std::string& name) {
  const size_t dot = name.find('.');
  const size_t baseLength = dot == std::string::npos ? name.size() : dot;
  // The character to escape in a device name: the last one before the dot (or the trailing blanks).
  size_t deviceMark = std::string::npos;
  if (IsDeviceName(std::string_view(name).substr(0, baseLength))) {
    deviceMark = baseLength;
    while (deviceMark > 0 && name[deviceMark - 1] == ' ') --deviceMark;
    --deviceMark;
  }
  size_t keptEnd = name.size();
  while (keptEnd > 0 && (name[keptEnd - 1] == '.' || name[keptEnd - 1] == ' ')) --keptEnd;

  std::string safe;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    // A byte that did not decode as GBK stands as "%XX" (XX 80 or above), and the byte after it
    // as itself; when that is a letter, Windows would take it for its other case and make two
    // names of the image one. "%" only ever starts an escape here.
    const bool afterUndecoded = i >= 3 && name[i - 3] == '%' && name[i - 2] >= '8';
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (RefusedOnWindows(c) || i >= keptEnd || i == deviceMark || (afterUndecoded && letter))
      AppendEscaped(safe, c);
    else
      safe += name[i];
  }
  return safe;
}
}  // namespace

size_t Utf16Units(std::string_view utf8) {
  size_t units = 0;
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

bool IsExtractableName(std::string_view gbkName) {
  if (gbkName.empty() || gbkName == "." || gbkName == "..") return false;
  // Most names hold neither byte: the library's search passes over them before any character is
  // taken apart. It is asked for every node, twice, during extraction.
  if (gbkName.find_first_of("\\/") == std::string_view::npos) return true;
  for (size_t i = 0, length; i < gbkName.size(); i += length) {
    length = GbkCharLength(gbkName, i);
    if (length == 1 && (gbkName[i] == '\\' || gbkName[i] == '/')) return false;
  }
  return true;
}

std::string LinuxFileName(std::string_view gbkName) {
  // Extraction passes over the dot names, but no name may ever stand for its folder or the one
  // above it; "." itself is never escaped, so "%2E" can come from nothing else.
  if (gbkName == "." || gbkName == "..") return gbkName.size() == 1 ? "%2E" : "%2E%2E";
  return Bounded(EscapedUtf8(gbkName), gbkName, MaxFileNameBytes, TMeasure::Bytes);
}

std::string WindowsFileName(std::string_view gbkName) {
  return Bounded(WindowsSafe(EscapedUtf8(gbkName)), gbkName, MaxFileNameUnits, TMeasure::Utf16Units);
}

std::string HostFileName(std::string_view gbkName) {
  return HostHasWindowsNames() ? WindowsFileName(gbkName) : LinuxFileName(gbkName);
}

}  // namespace dravik
