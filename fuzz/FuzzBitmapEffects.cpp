// Fuzz target: the skin's bitmap at fuzzed sizes under a fuzzed sequence of effects, copies and
// drawings, with any 32-bit amounts and distances and any doubles (NaN and infinities too).
#include <fuzzer/FuzzedDataProvider.h>

#include <QImage>
#include <QPainter>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "skin/KVBitmap.h"

namespace {

// Any bit pattern as a double.
double AnyDouble(FuzzedDataProvider& in) {
  // Copies the 64 bits into a double, so NaN payloads, infinities and subnormals all reach the
  // effects.
  const auto bits = in.ConsumeIntegral<uint64_t>();
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Sizes and rectangles small enough that a run stays fast, negative ones included. Every path of
// the effects is reached below 24 pixels a side (odd widths, rows padded or not, one pixel, none),
// and an effect over many distances costs the cube of the side.
int SmallSide(FuzzedDataProvider& in) { return in.ConsumeIntegralInRange(-2, 24); }

// The corner lies within 50 of the canvas origin and the sides come from SmallSide, so a rectangle
// may start off the 24 x 24 canvas or have negative sides.
QRect SmallRect(FuzzedDataProvider& in) {
  const int x = in.ConsumeIntegralInRange(-50, 50);
  const int y = in.ConsumeIntegralInRange(-50, 50);
  return QRect(x, y, SmallSide(in), SmallSide(in));
}

// Holds after every step: a bitmap is empty exactly when it has no pixel memory, and ImageSize is
// Stride times Height, or zero when empty.
void Check(const dravik::TKVBitmap& b) {
  if (b.Empty() != (b.Bits() == nullptr) || b.ImageSize() != (b.Empty() ? 0 : b.Stride() * b.Height())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  using dravik::TKVBitmap;

  // A size beyond a signed 32-bit ImageSize is never made, whatever the two numbers.
  const auto bigWidth = in.ConsumeIntegral<int32_t>();
  const auto bigHeight = in.ConsumeIntegral<int32_t>();
  // Stride as reckoned here is 3 bytes a pixel plus width modulo 4, in 64 bits so it cannot
  // overflow. Width 5 gives 15 + 1 = 16 and width 6 gives 18 + 2 = 20.
  const int64_t stride = 3 * int64_t{bigWidth} + bigWidth % 4;
  // Only sizes whose stride times height would pass INT32_MAX are tried. Dividing instead of
  // multiplying keeps the test in range, and SetSize must then leave the bitmap empty.
  if (bigWidth > 0 && bigHeight > 0 && stride > std::numeric_limits<int32_t>::max() / bigHeight) {
    TKVBitmap big;
    big.SetSize(bigWidth, bigHeight);
    if (!big.Empty()) std::abort();
  }

  TKVBitmap b;
  // Only the low 24 bits are kept as the fill colour.
  if (in.ConsumeBool()) b.FillColor = in.ConsumeIntegral<uint32_t>() & 0xFFFFFF;
  b.SetSize(SmallSide(in), SmallSide(in));
  // Rows are filled from the input. Once the input runs short, a row gets fewer bytes or none, and
  // the rest keeps what SetSize left there.
  for (int y = 0; y < b.Height(); ++y) {
    const std::vector<uint8_t> row = in.ConsumeBytes<uint8_t>(static_cast<size_t>(b.Width()) * 3);
    if (!row.empty()) std::memcpy(b.Row(y), row.data(), row.size());
  }
  // Random numbers come from the input, so a given input always replays the same run. For n <= 0
  // the result is 0, and otherwise a value from 0 to n - 1.
  b.Random = [&in](int32_t n) { return n <= 0 ? 0 : in.ConsumeIntegralInRange<int32_t>(0, n - 1); };
  b.Transparent = in.ConsumeBool();
  b.Smooth = in.ConsumeBool();
  QImage canvas(24, 24, QImage::Format_RGB32);
  canvas.fill(Qt::gray);

  // At most 16 steps, ending early once the input is spent.
  for (int step = 0; step < 16 && in.remaining_bytes() > 0; ++step) {
    // Cases 0 to 28 are named; 29 falls to the default, DrawTransparent.
    switch (in.ConsumeIntegralInRange(0, 29)) {
      case 0: b.Blur(in.ConsumeIntegral<int32_t>()); break;
      case 1: b.Contrast(in.ConsumeIntegral<int32_t>()); break;
      case 2: b.Emboss(); break;
      case 3: b.Flip(in.ConsumeBool()); break;
      case 4: b.BlurSteps(in.ConsumeIntegral<int32_t>()); break;
      case 5: b.Grayscale(); break;
      case 6: b.Invert(); break;
      case 7: b.Lighten(in.ConsumeIntegral<int32_t>()); break;
      case 8: b.MaskByColor(in.ConsumeIntegral<uint32_t>()); break;
      case 9: b.AddColor(in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>()); break;
      case 10:
        // Either clNone or any 24-bit colour becomes the transparent one before tinting.
        b.TransparentColor = in.ConsumeBool() ? dravik::clNone : in.ConsumeIntegral<uint32_t>() & 0xFFFFFF;
        b.TintColor(in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>());
        break;
      case 11: {
        const QPoint center(in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>());
        b.Rotate(center, AnyDouble(in));
        break;
      }
      case 12: b.Saturation(in.ConsumeIntegral<int32_t>()); break;
      case 13: b.Sharpen(in.ConsumeIntegral<int32_t>()); break;
      case 14: b.Spray(in.ConsumeIntegral<int32_t>()); break;
      case 15: {
        const bool wrap = in.ConsumeBool();
        const double xPeriod = AnyDouble(in), yPeriod = AnyDouble(in);
        b.Wave(wrap, xPeriod, yPeriod, AnyDouble(in));
        break;
      }
      case 16: b.Resize(SmallSide(in), SmallSide(in)); break;
      case 17: b.ScaleTo(SmallSide(in), SmallSide(in)); break;
      case 18: b.StashImage(); break;
      case 19: b.UnstashImage(); break;
      case 20: {
        QPainter painter(&canvas);
        b.Draw(painter, SmallRect(in));
        break;
      }
      case 21: {
        QPainter painter(&canvas);
        b.TileDraw(painter, SmallRect(in));
        break;
      }
      case 22: {
        QPainter painter(&canvas);
        b.SmoothStretchDraw(painter, SmallRect(in));
        break;
      }
      case 23: {
        QPainter painter(&canvas);
        b.FastStretchDraw(painter, SmallRect(in));
        break;
      }
      case 24: {
        const std::vector<uint8_t> bits = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 5000));
        const int count = in.ConsumeIntegral<int32_t>();
        const QSize side(SmallSide(in), SmallSide(in));
        // The count is capped at the number of bytes taken but can stay negative. An empty buffer
        // goes as null.
        b.LoadFromBits(bits.empty() ? nullptr : bits.data(), std::min<int64_t>(count, static_cast<int64_t>(bits.size())), side);
        break;
      }
      case 25: {
        // A round trip through a copy: the copy must keep the invariant, and assigning it back
        // runs Assign from another bitmap.
        TKVBitmap copy;
        copy.Assign(&b);
        Check(copy);
        b.Assign(&copy);
        break;
      }
      case 26: {
        QImage exported;
        // Any of 9 pixel formats is set before exporting to a QImage and reading that image back.
        b.PixelFormat = static_cast<dravik::TPixelFormat>(in.ConsumeIntegralInRange(0, 8));
        b.AssignTo(exported);
        b.Assign(&exported);
        break;
      }
      case 27: b.FreeImage(); break;
      case 28: b.DropStash(); break;
      default: {
        QPainter painter(&canvas);
        b.DrawTransparent(painter, SmallRect(in));
        break;
      }
    }
    // Checked after each step, so a broken state is caught at the step that made it.
    Check(b);
  }
  return 0;
}
