// Names and paths made safe to print: the control characters of a text shown as visible escapes,
// so that a name can neither drive the terminal nor break one line of output into several.
#include "platform/VisibleText.h"

namespace dravik {

std::string VisibleControls(std::string_view text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
      continue;
    }
    out += "\\x";
    out += Hex[byte >> 4];
    out += Hex[byte & 0x0F];
  }
  return out;
}

}  // namespace dravik
