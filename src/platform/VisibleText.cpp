// Names and paths made safe to print: the control characters of a text shown as visible escapes,
// so that a name can neither drive the terminal nor break one line of output into several.
#include "platform/VisibleText.h"

#include <cstdint>
#include <cstring>

namespace dravik {

namespace {
bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// Whether any of the eight bytes of word is below 0x20 or is 0x7F (the classic tests for a byte
// below n, n <= 0x80, and for a zero byte after an exclusive or).
bool AnyControl(uint64_t word) {
  constexpr uint64_t Ones = 0x0101010101010101u;
  constexpr uint64_t HighBits = 0x8080808080808080u;
  const uint64_t delete7F = word ^ (Ones * 0x7F);
  return (((word - Ones * 0x20) & ~word) | ((delete7F - Ones) & ~delete7F)) & HighBits;
}

size_t FirstControl(const std::string& text, size_t i) {
  for (uint64_t word; i + sizeof word <= text.size(); i += sizeof word) {
    std::memcpy(&word, text.data() + i, sizeof word);
    if (AnyControl(word)) break;
  }
  while (i < text.size() && !IsControl(text[i])) ++i;
  return i;
}
}  // namespace

void MakeControlsVisible(std::string& text, size_t from) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  // Names almost never hold a control character: look first, rebuild only the rest of a text that does.
  const size_t i = FirstControl(text, from);
  if (i == text.size()) return;
  const std::string rest = text.substr(i);
  text.resize(i);
  for (char c : rest) {
    if (!IsControl(c)) {
      text += c;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    text += "\\x";
    text += Hex[byte >> 4];
    text += Hex[byte & 0x0F];
  }
}

std::string VisibleControls(std::string_view text) {
  std::string out(text);
  MakeControlsVisible(out, 0);
  return out;
}

}  // namespace dravik
