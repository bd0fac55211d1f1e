// Where a GBK character ends: the same rule on every system, whatever converter it uses for
// the characters themselves.
#include "platform/GbkText.h"

namespace dravik {

size_t GbkCharLength(std::string_view text, size_t i) {
  if (i + 1 >= text.size()) return 1;
  const auto lead = static_cast<unsigned char>(text[i]);
  const auto trail = static_cast<unsigned char>(text[i + 1]);
  const bool pair = lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
  return pair ? 2 : 1;
}

}  // namespace dravik
