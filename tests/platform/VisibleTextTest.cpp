// Control characters shown as escapes: every byte value, wherever it stands in a text long enough
// to be searched eight bytes at a time, and only from the position asked for.
#include <gtest/gtest.h>

#include "platform/VisibleText.h"

namespace dravik {
namespace {

std::string Escaped(unsigned char byte) {
  if (byte >= 0x20 && byte != 0x7F) return std::string(1, static_cast<char>(byte));
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

TEST(VisibleText, EscapesEveryControlByteWhereverItStands) {
  for (int byte = 0; byte <= 0xFF; ++byte) {
    for (size_t at = 0; at < 19; ++at) {
      std::string text(19, 'a');
      text[at] = static_cast<char>(byte);
      const std::string expected = std::string(at, 'a') + Escaped(static_cast<unsigned char>(byte)) +
                                   std::string(18 - at, 'a');
      ASSERT_EQ(VisibleControls(text), expected) << byte << " at " << at;
    }
  }
  EXPECT_EQ(VisibleControls("\x1B[2J\r\n\x7F\xD6\xD0"), "\\x1B[2J\\x0D\\x0A\\x7F\xD6\xD0");
}

TEST(VisibleText, LeavesTheTextBeforeTheStartAlone) {
  std::string line = "\x01head\x02tail\x03";
  MakeControlsVisible(line, 5);
  EXPECT_EQ(line, "\x01head\\x02tail\\x03");
}

}  // namespace
}  // namespace dravik
