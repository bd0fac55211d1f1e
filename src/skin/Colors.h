// Colours of the skin: 32-bit values with red in the low byte, or a system colour with high byte
// 0xFF, and the conversions into the blue-green-red order of pixel memory.
#pragma once

#include <QColor>
#include <cstdint>

namespace dravik {

using TColor = uint32_t;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clSystemColor = 0xFF000000;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;

constexpr TColor Rgb(uint8_t r, uint8_t g, uint8_t b) { return r | (g << 8) | (static_cast<TColor>(b) << 16); }

// The RGB value of a colour, system colours resolved to the classic Windows scheme.
TColor ColorToRgb(TColor color);

// A colour as a 24-bit value in pixel order: blue in the low byte, then green, then red.
uint32_t ColorToPixel(TColor color);
TColor PixelToColor(uint32_t pixel);

QColor ToQColor(TColor color);

}  // namespace dravik
