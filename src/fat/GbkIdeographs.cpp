// UnicodeToGbk: the GBK bytes of one CJK unified ideograph of a long name, from a table
// generated at build time from the system's GBK converter.
#include "session/FloppyImg.h"

namespace dravik {

namespace {
constexpr uint16_t FirstIdeograph = 0x4E00;
constexpr uint16_t LastIdeograph = 0x9FA5;

constexpr uint16_t IdeographGbk[] = {
#include "GbkIdeographs.inc"
};
static_assert(sizeof IdeographGbk / sizeof IdeographGbk[0] == LastIdeograph - FirstIdeograph + 1,
              "one GBK code per ideograph U+4E00..U+9FA5");
}  // namespace

std::string TFloppyImg::UnicodeToGbk(uint16_t Unit) const {
  if (Unit < FirstIdeograph || Unit > LastIdeograph) return {};
  uint16_t code = IdeographGbk[Unit - FirstIdeograph];
  return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

}  // namespace dravik
