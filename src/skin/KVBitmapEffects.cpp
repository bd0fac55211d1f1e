// The pixel effects of TKVBitmap: per-channel tables, neighbourhood filters and geometric
// remapping, in place on the pixel memory, rows top to bottom and pixels left to right.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "skin/KVBitmap.h"

namespace dravik {

namespace {
constexpr int Bpp = 3;

uint8_t ClampByte(int64_t v) { return static_cast<uint8_t>(v > 255 ? 255 : (v < 0 ? 0 : v)); }
// Wide enough for a coordinate plus or minus any 32-bit distance.
int ClampInt(int64_t v, int low, int high) { return static_cast<int>(v > high ? high : (v < low ? low : v)); }
// Nearest integer, halves to even; for values whose integer fits int64.
int64_t RoundEven(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

// A rounded shift of Wave as an integer. Below 2^53 it is the value itself; beyond, a value of the
// same sign, still beyond the image, with the remainder the exact integer leaves modulo the period
// its sign wraps by, so that clipping and wrapping give what the exact integer gives.
int64_t WaveShift(double rounded, int64_t negativePeriod, int64_t positivePeriod) {
  constexpr double Exact = 9007199254740992.0;  // 2^53
  if (std::fabs(rounded) < Exact) return static_cast<int64_t>(rounded);
  const int64_t period = rounded < 0 ? negativePeriod : positivePeriod;
  const auto rest = static_cast<int64_t>(std::fmod(std::fabs(rounded), static_cast<double>(period)));
  return rounded < 0 ? -(2 * period + rest) : 2 * period + rest;
}
// Integer division rounding toward zero, as the arithmetic of the effects is written.
int64_t Div(int64_t a, int64_t b) { return a / b; }
}  // namespace

// Puts the rows of an image-sized buffer back, leaving the row padding as it is.
void TKVBitmap::CopyRowsFrom(const std::vector<uint8_t>& pixels) {
  for (int y = 0; y < height_; ++y)
    std::memcpy(Row(y), pixels.data() + static_cast<size_t>(y) * stride_, static_cast<size_t>(width_) * Bpp);
}

void TKVBitmap::ApplyTable(const std::array<uint8_t, 256>& table) {
  for (int y = 0; y < height_; ++y) {
    uint8_t* p = Row(y);
    for (int i = 0; i < width_ * Bpp; ++i) p[i] = table[p[i]];
  }
}

void TKVBitmap::Blur(int32_t Distance) {
  if (Empty()) return;
  // The columns each pixel takes its samples from are the same on every row.
  std::vector<int> right(static_cast<size_t>(width_)), left(static_cast<size_t>(width_));
  for (int x = 0; x < width_; ++x) {
    right[static_cast<size_t>(x)] = ClampInt(int64_t{x} + Distance, 0, width_ - 1) * Bpp;
    left[static_cast<size_t>(x)] = ClampInt(int64_t{x} - Distance, 0, width_ - 1) * Bpp;
  }
  for (int y = 0; y < height_; ++y) {
    const uint8_t* a = Row(ClampInt(int64_t{y} + Distance, 0, height_ - 1));
    const uint8_t* b = Row(ClampInt(int64_t{y} - Distance, 0, height_ - 1));
    uint8_t* p = Row(y);
    for (int x = 0; x < width_; ++x) {
      const int xr = right[static_cast<size_t>(x)];
      const int xl = left[static_cast<size_t>(x)];
      for (int c = 0; c < Bpp; ++c) p[x * Bpp + c] = static_cast<uint8_t>((a[xr + c] + b[xr + c] + a[xl + c] + b[xl + c]) >> 2);
    }
  }
}

void TKVBitmap::Contrast(int32_t Amount) {
  if (Empty()) return;
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const int64_t shift = Div(static_cast<int64_t>(std::abs(128 - c)) * Amount, 256);
    table[static_cast<size_t>(c)] = ClampByte(c <= 126 ? c - shift : c + shift);
  }
  ApplyTable(table);
}

void TKVBitmap::Emboss() {
  if (Empty()) return;
  // The pixel the last two rows are set against, as it was before the effect; in an image
  // narrower than 2 pixels the one that exists.
  const std::vector<uint8_t> bottom(Row(height_ - 1), Row(height_ - 1) + width_ * Bpp);
  const uint8_t* last = bottom.data() + std::min(1, width_ - 1) * Bpp;
  for (int y = 0; y < height_; ++y) {
    uint8_t* p = Row(y);
    for (int x = 0; x < width_; ++x) {
      const uint8_t* n = y <= height_ - 3 ? Row(y + 1) + std::min(x + 1, width_ - 1) * Bpp : last;
      for (int c = 0; c < Bpp; ++c) p[x * Bpp + c] = static_cast<uint8_t>(((255 - n[c]) + p[x * Bpp + c]) >> 1);
    }
  }
}

void TKVBitmap::Flip(bool Horizontal) {
  if (Empty()) return;
  if (Horizontal) {
    for (int y = 0; y < height_; ++y) {
      uint8_t* p = Row(y);
      for (int x = 0; x <= (width_ - 1) / 2; ++x) std::swap_ranges(p + x * Bpp, p + x * Bpp + Bpp, p + (width_ - 1 - x) * Bpp);
    }
  } else {
    std::vector<uint8_t> buffer(static_cast<size_t>(stride_));
    for (int y = 0; y <= (height_ - 1) / 2; ++y) {
      if (y == height_ - 1 - y) continue;
      std::memcpy(buffer.data(), Row(y), buffer.size());
      std::memcpy(Row(y), Row(height_ - 1 - y), buffer.size());
      std::memcpy(Row(height_ - 1 - y), buffer.data(), buffer.size());
    }
  }
}

void TKVBitmap::BlurSteps(int32_t Count) {
  if (Empty()) return;
  int32_t d = Count;
  // From the longer side less one on, every sample lies on an edge, so all those distances blur
  // alike: repeat that blur only until the pixels stop changing, not once per distance.
  const int32_t edge = std::max(width_, height_) - 1;
  if (d > edge) {
    std::vector<uint8_t> before;
    for (int64_t n = int64_t{d} - edge; n > 0; --n) {
      before.assign(Bits(), Bits() + imageSize_);
      Blur(edge);
      if (std::equal(before.begin(), before.end(), Bits())) break;
    }
    d = edge;
  }
  for (; d >= 1; --d) Blur(d);
}

void TKVBitmap::Grayscale() {
  if (Empty()) return;
  std::array<int, 256> t30{}, t59{}, t11{};
  for (int c = 0; c < 256; ++c) {
    t30[static_cast<size_t>(c)] = (3 * c) / 10;
    t59[static_cast<size_t>(c)] = (59 * c) / 100;
    t11[static_cast<size_t>(c)] = (11 * c) / 100;
  }
  t59[100] = 58;
  t59[200] = 117;
  for (int y = 0; y < height_; ++y) {
    uint8_t* p = Row(y);
    for (int x = 0; x < width_; ++x, p += Bpp) {
      const auto grey = static_cast<uint8_t>(t30[p[2]] + t59[p[1]] + t11[p[0]]);
      p[0] = p[1] = p[2] = grey;
    }
  }
}

void TKVBitmap::Invert() {
  if (Empty()) return;
  // 255 - c is c with every bit flipped: eight bytes at a time, then the rest of the row.
  const size_t rowBytes = static_cast<size_t>(width_) * Bpp;
  for (int y = 0; y < height_; ++y) {
    uint8_t* p = Row(y);
    size_t i = 0;
    for (; i + 8 <= rowBytes; i += 8) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      word = ~word;
      std::memcpy(p + i, &word, 8);
    }
    for (; i < rowBytes; ++i) p[i] = static_cast<uint8_t>(255 - p[i]);
  }
}

void TKVBitmap::Lighten(int32_t Amount) {
  if (Empty()) return;
  std::array<uint8_t, 256> table{};
  for (int64_t c = 0; c < 256; ++c)
    table[static_cast<size_t>(c)] = Amount > 0 ? ClampByte(c + (((255 - c) * Amount) >> 8))
                                               : ClampByte(c - ((std::abs(static_cast<int64_t>(Amount)) * c) >> 8));
  ApplyTable(table);
}

void TKVBitmap::AddColor(int32_t Red, int32_t Green, int32_t Blue) {
  if (Empty()) return;
  for (int y = 0; y < height_; ++y) {
    uint8_t* p = Row(y);
    for (int x = 0; x < width_; ++x, p += Bpp) {
      p[2] = ClampByte(static_cast<int64_t>(p[2]) + Red);
      p[1] = ClampByte(static_cast<int64_t>(p[1]) + Green);
      p[0] = ClampByte(static_cast<int64_t>(p[0]) + Blue);
    }
  }
}

void TKVBitmap::TintColor(int32_t Red, int32_t Green, int32_t Blue) {
  if (Empty()) return;
  const bool keyed = TransparentColor != clNone;
  const uint32_t key = keyed ? ColorToPixel(TransparentColor) : 0;
  for (int y = 0; y < height_; ++y) {
    uint8_t* p = Row(y);
    for (int x = 0; x < width_; ++x, p += Bpp) {
      if (keyed && static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) == key) continue;
      p[2] = ClampByte(static_cast<int64_t>(p[2]) - 192 + Red);
      p[1] = ClampByte(static_cast<int64_t>(p[1]) - 192 + Green);
      p[0] = ClampByte(static_cast<int64_t>(p[0]) - 192 + Blue);
    }
  }
}

void TKVBitmap::Rotate(QPoint Center, double Angle) {
  if (Empty()) return;
  const int64_t cx = Center.x() < 0 ? width_ / 2 : Center.x();
  const int64_t cy = Center.y() < 0 ? height_ / 2 : Center.y();
  std::vector<uint8_t> target(static_cast<size_t>(imageSize_));
  const uint8_t* fill = Row(0);
  double theta = -Angle * std::numbers::pi / 180.0;
  // A finite angle too large for that product turns by its remainder of whole turns.
  if (std::isinf(theta) && std::isfinite(Angle)) theta = -std::fmod(Angle, 360.0) * std::numbers::pi / 180.0;
  const double s = std::sin(theta);
  const double c = std::cos(theta);
  // An angle that is infinite or not a number turns by no defined amount: nothing happens.
  if (!std::isfinite(s) || !std::isfinite(c)) return;
  for (int y = 0; y < height_; ++y) {
    uint8_t* out = target.data() + static_cast<size_t>(y) * stride_;
    for (int x = 0; x < width_; ++x, out += Bpp) {
      const double u = 2.0 * static_cast<double>(x - cx) + 1;
      const double v = 2.0 * static_cast<double>(y - cy) + 1;
      const int64_t sx = cx + Div(RoundEven(u * c - v * s) - 1, 2);
      const int64_t sy = cy + Div(RoundEven(u * s + v * c) - 1, 2);
      const uint8_t* from = (sx >= 0 && sx < width_ && sy >= 0 && sy < height_) ? Row(static_cast<int>(sy)) + sx * Bpp : fill;
      std::memcpy(out, from, Bpp);
    }
  }
  CopyRowsFrom(target);
}

void TKVBitmap::Saturation(int32_t Amount) {
  if (Empty()) return;
  // Outside 0 .. 65535 the products would overflow the table arithmetic: the amount is clamped.
  const int64_t a = ClampInt(Amount, 0, 65535);
  for (int y = 0; y < height_; ++y) {
    uint8_t* p = Row(y);
    for (int x = 0; x < width_; ++x, p += Bpp) {
      const int64_t grey = p[2] / 3 + p[1] / 3 + p[0] / 3;
      const int64_t tGrey = (grey * a) / 256;
      for (int ch = 0; ch < Bpp; ++ch) p[ch] = ClampByte(grey + (p[ch] * a) / 256 - tGrey);
    }
  }
}

void TKVBitmap::Sharpen(int32_t Distance) {
  if (Empty()) return;
  for (int y = 0; y < height_; ++y) {
    const uint8_t* u = Row(ClampInt(int64_t{y} - Distance, 0, height_ - 1));
    const uint8_t* d = Row(ClampInt(int64_t{y} + Distance, 0, height_ - 1));
    uint8_t* m = Row(y);
    for (int x = 0; x < width_; ++x) {
      const int xl = ClampInt(int64_t{x} - Distance, 0, width_ - 1) * Bpp;
      const int xr = ClampInt(int64_t{x} + Distance, 0, width_ - 1) * Bpp;
      const int xc = x * Bpp;
      for (int ch = 0; ch < Bpp; ++ch) {
        const int64_t sum = u[xl + ch] + m[xl + ch] + d[xl + ch] + u[xc + ch] + d[xc + ch] + u[xr + ch] + m[xr + ch] + d[xr + ch];
        m[xc + ch] = ClampByte(Div(256 * static_cast<int64_t>(m[xc + ch]) - 16 * sum, 128));
      }
    }
  }
}

void TKVBitmap::Spray(int32_t Amount) {
  if (Empty()) return;
  // A negative amount draws no displacement, as Random of nothing gives 0. Above 2^30 twice the
  // drawn number would not fit the generator's argument; such reaches end at the edges anyway.
  const int32_t amount = std::clamp(Amount, 0, 1 << 30);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const int64_t r = Random(amount);
      const int xs = ClampInt(x + r - Random(static_cast<int32_t>(2 * r)), 0, width_ - 1);
      const int ys = ClampInt(y + r - Random(static_cast<int32_t>(2 * r)), 0, height_ - 1);
      std::memmove(Row(y) + x * Bpp, Row(ys) + xs * Bpp, Bpp);
    }
  }
}

void TKVBitmap::Wave(bool Wrap, double XPeriod, double YPeriod, double Amplitude) {
  if (Empty() || XPeriod == 0 || YPeriod == 0) return;
  std::vector<double> rowShift(static_cast<size_t>(height_));
  std::vector<double> columnStart(static_cast<size_t>(width_));
  for (int y = 0; y < height_; ++y) rowShift[static_cast<size_t>(y)] = std::nearbyint(std::sin(y / YPeriod) * Amplitude);
  for (int x = 0; x < width_; ++x) columnStart[static_cast<size_t>(x)] = std::nearbyint(std::sin(x / XPeriod) * Amplitude);
  // A shift that is infinite or not a number (an infinite amplitude, a period that is no number or
  // so small that the angle overflows) moves pixels by no defined amount: nothing happens.
  const auto finite = [](double v) { return std::isfinite(v); };
  if (!std::all_of(rowShift.begin(), rowShift.end(), finite) || !std::all_of(columnStart.begin(), columnStart.end(), finite))
    return;
  std::vector<uint8_t> target(static_cast<size_t>(imageSize_), 0);
  const int64_t w = width_;
  const int64_t h = height_;
  std::vector<int64_t> shift(static_cast<size_t>(height_));
  for (int y = 0; y < height_; ++y) shift[static_cast<size_t>(y)] = WaveShift(rowShift[static_cast<size_t>(y)], w, w);
  for (int x = 0; x < width_; ++x) {
    int64_t k = WaveShift(columnStart[static_cast<size_t>(x)], h, std::max<int64_t>(h - 1, 1));
    if (Wrap) {
      // One row high, there is no row to wrap to but row 0.
      if (k < 0)
        k = (h - 1) - ((-k) % h);
      else if (k >= h)
        k = h > 1 ? k % (h - 1) : 0;
    }
    for (int y = 0; y < height_; ++y) {
      int64_t row = k + y;
      int64_t column = shift[static_cast<size_t>(y)] + x;
      if (Wrap) {
        row %= h;
        if (column < 0)
          column = (w - 1) - ((-column) % w);
        else if (column >= w)
          column %= w;
      } else {
        if (row >= h) break;  // the rest of the column stays black
        if (row < 0 || column < 0 || column >= w) continue;
      }
      std::memcpy(target.data() + static_cast<size_t>(y) * stride_ + x * Bpp, Row(static_cast<int>(row)) + column * Bpp, Bpp);
    }
  }
  CopyRowsFrom(target);
}

}  // namespace dravik
