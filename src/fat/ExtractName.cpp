// The Linux file name that an image name is extracted under, and the names that extraction must
// pass over because they would reach outside their folder.
#include "fat/ExtractName.h"

#include <cstdint>

#include "platform/GbkText.h"

namespace dravik {

namespace {
// An extension longer than this is no extension worth keeping when a name must be shortened.
constexpr size_t MaxKeptExtensionBytes = 32;

uint64_t NameHash(std::string_view text) {
  uint64_t hash = 0xCBF29CE484222325ull;  // 64-bit FNV-1a
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3ull;
  }
  return hash;
}

std::string Shortened(const std::string& name, std::string_view gbkName) {
  std::string extension;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= MaxKeptExtensionBytes) extension = name.substr(dot);
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string tag = "~";
  const uint64_t hash = NameHash(gbkName);
  for (int shift = 60; shift >= 0; shift -= 4) tag += Hex[(hash >> shift) & 0x0F];
  size_t keep = MaxFileNameBytes - tag.size() - extension.size();
  // Not inside a UTF-8 character: continuation bytes are 10xxxxxx.
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep) + tag + extension;
}
}  // namespace

bool IsExtractableName(std::string_view gbkName) {
  if (gbkName.empty() || gbkName == "." || gbkName == "..") return false;
  for (size_t i = 0; i < gbkName.size(); i += GbkCharLength(gbkName, i))
    if (GbkCharLength(gbkName, i) == 1 && (gbkName[i] == '\\' || gbkName[i] == '/')) return false;
  return true;
}

std::string LinuxFileName(std::string_view gbkName) {
  // Extraction passes over the dot names, but no name may ever stand for its folder or the one
  // above it; "." itself is never escaped, so "%2E" can come from nothing else.
  if (gbkName == "." || gbkName == "..") return gbkName.size() == 1 ? "%2E" : "%2E%2E";
  // "%", "/" and NUL are below 0x40 and so never the second byte of a GBK character: cutting the
  // name at them never splits one.
  std::string name;
  size_t start = 0;
  for (size_t i = 0; i <= gbkName.size(); ++i) {
    if (i < gbkName.size() && gbkName[i] != '%' && gbkName[i] != '/' && gbkName[i] != '\0') continue;
    name += GbkToUtf8(gbkName.substr(start, i - start));
    if (i < gbkName.size()) name += gbkName[i] == '%' ? "%25" : gbkName[i] == '/' ? "%2F" : "%00";
    start = i + 1;
  }
  return name.size() > MaxFileNameBytes ? Shortened(name, gbkName) : name;
}

}  // namespace dravik
