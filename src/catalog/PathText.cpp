// A path of the file system as text for the catalogue: Linux paths are bytes, which SQL tools show
// as text only when they are UTF-8, so the bytes that are not become visible escapes.
#include "catalog/PathText.h"

#include <cstdint>
#include <cstdio>

namespace dravik {

namespace {
// The length of the valid UTF-8 sequence at text[i], or 0: no overlong forms, no surrogates,
// nothing above U+10FFFF.
size_t Utf8SequenceAt(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint32_t low = 0;
  uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, low = 0x80, code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, low = 0x800, code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, low = 0x10000, code = lead & 0x07u;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3Fu);
  }
  if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}
}  // namespace

std::string PathText(std::string_view path) {
  std::string text;
  text.reserve(path.size());
  for (size_t i = 0; i < path.size();) {
    const size_t length = Utf8SequenceAt(path, i);
    if (length == 0) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<uint8_t>(path[i]));
      text += escape;
      ++i;
    } else {
      text.append(path, i, length);
      i += length;
    }
  }
  return text;
}

}  // namespace dravik
