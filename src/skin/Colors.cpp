// Colours of the skin: 32-bit values with red in the low byte, or a system colour with high byte
// 0xFF, and the conversions into the blue-green-red order of pixel memory.
#include "skin/Colors.h"

#include <iterator>

namespace dravik {

namespace {
// The classic Windows scheme, indexed by system colour number.
constexpr TColor SystemColors[] = {
    Rgb(192, 192, 192), Rgb(0, 128, 128),   Rgb(0, 0, 128),     Rgb(128, 128, 128), Rgb(192, 192, 192),
    Rgb(255, 255, 255), Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(255, 255, 255),
    Rgb(192, 192, 192), Rgb(192, 192, 192), Rgb(128, 128, 128), Rgb(0, 0, 128),     Rgb(255, 255, 255),
    Rgb(192, 192, 192), Rgb(128, 128, 128), Rgb(128, 128, 128), Rgb(0, 0, 0),       Rgb(192, 192, 192),
    Rgb(255, 255, 255), Rgb(0, 0, 0),       Rgb(223, 223, 223), Rgb(0, 0, 0),       Rgb(255, 255, 225),
    Rgb(180, 180, 180), Rgb(0, 0, 255),     Rgb(16, 132, 208),  Rgb(181, 181, 181), Rgb(0, 0, 128),
    Rgb(192, 192, 192),
};
}  // namespace

TColor ColorToRgb(TColor color) {
  if ((color & clSystemColor) == clSystemColor) {
    const uint32_t index = color & 0xFF;
    return index < std::size(SystemColors) ? SystemColors[index] : clBlack;
  }
  return color & 0xFFFFFF;
}

uint32_t ColorToPixel(TColor color) {
  const TColor rgb = ColorToRgb(color);
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

TColor PixelToColor(uint32_t pixel) {
  return ((pixel & 0xFF) << 16) | (pixel & 0xFF00) | ((pixel >> 16) & 0xFF);
}

QColor ToQColor(TColor color) {
  const TColor rgb = ColorToRgb(color);
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

}  // namespace dravik
