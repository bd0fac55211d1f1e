// Text put into an XML 1.0 document: markup characters as entities, and what XML 1.0 cannot hold
// (control characters, bytes that are not UTF-8) as visible escapes that read back unambiguously.
#include "catalog/XmlText.h"

#include <cstdint>

namespace dravik {

namespace {
// The length of the valid UTF-8 sequence at text[at] that XML 1.0 allows, or 0.
size_t CharacterLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  size_t length = 0;
  uint32_t code = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
  else return 0;
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  // Overlong forms, surrogates, and the two non-characters XML 1.0 excludes.
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
      code == 0xFFFF)
    return 0;
  return length;
}
}  // namespace

std::string XmlText(std::string_view utf8) {
  static const char hex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    const char c = utf8[at];
    const size_t length = CharacterLength(utf8, at);
    if (length == 0 || static_cast<uint8_t>(c) < 0x20 || c == '\\') {
      const auto b = static_cast<uint8_t>(c);
      text += "\\x";
      text += hex[b >> 4];
      text += hex[b & 15];
      ++at;
      continue;
    }
    switch (c) {
      case '&': text += "&amp;"; break;
      case '<': text += "&lt;"; break;
      case '>': text += "&gt;"; break;
      case '"': text += "&quot;"; break;
      case '\'': text += "&apos;"; break;
      default: text.append(utf8.substr(at, length));
    }
    at += length;
  }
  return text;
}

}  // namespace dravik
