// The pixel effects of TKVBitmap with their exact integer arithmetic, their identities, and the
// images too small or amounts too odd for them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "skin/KVBitmap.h"

namespace dravik {
namespace {

using TPixel = std::array<uint8_t, 3>;  // blue, green, red

// A pixel is 3 bytes at x * 3 within Row(y).
TPixel Px(TKVBitmap& b, int x, int y) {
  const uint8_t* p = b.Row(y) + x * 3;
  return {p[0], p[1], p[2]};
}

// A w x h image with a pattern of its own in every pixel.
void Make(TKVBitmap& b, int w, int h) {
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = b.Row(y) + x * 3;
      p[0] = static_cast<uint8_t>(x * 37 + y * 11);
      p[1] = static_cast<uint8_t>(x * 5 + y * 91 + 3);
      p[2] = static_cast<uint8_t>(200 - x * 13 - y * 17);
    }
}

// Copies the whole buffer, ImageSize bytes from Bits(), so any change anywhere shows.
std::vector<uint8_t> Pixels(TKVBitmap& b) { return {b.Bits(), b.Bits() + b.ImageSize()}; }

void Paint(TKVBitmap& b, TPixel v) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) std::copy(v.begin(), v.end(), b.Row(y) + x * 3);
}

TEST(Effects, GrayscaleUsesTheWeightTables) {
  struct Case {
    TPixel in;
    uint8_t grey;
  } cases[] = {{{255, 255, 255}, 254}, {{0, 0, 255}, 76}, {{0, 100, 0}, 58}, {{0, 200, 0}, 117}, {{255, 0, 0}, 28},
               {{0, 0, 0}, 0}};
  for (const Case& c : cases) {
    TKVBitmap b;
    b.SetSize(1, 1);
    Paint(b, c.in);
    b.Grayscale();
    EXPECT_EQ(Px(b, 0, 0), (TPixel{c.grey, c.grey, c.grey})) << int{c.grey};
  }
}

// With its identity argument, each effect must leave every byte of a 7 x 5 image unchanged.
TEST(Effects, IdentitiesLeaveThePixelsAlone) {
  struct Case {
    const char* what;
    std::function<void(TKVBitmap&)> effect;
  } cases[] = {
      {"Contrast(0)", [](TKVBitmap& b) { b.Contrast(0); }},
      {"Lighten(0)", [](TKVBitmap& b) { b.Lighten(0); }},
      {"AddColor(0,0,0)", [](TKVBitmap& b) { b.AddColor(0, 0, 0); }},
      {"TintColor(192,192,192)", [](TKVBitmap& b) { b.TintColor(192, 192, 192); }},
      {"Rotate by 0", [](TKVBitmap& b) { b.Rotate(QPoint(-1, -1), 0); }},
      {"Spray(0)", [](TKVBitmap& b) { b.Spray(0); }},
      {"Spray(-5)", [](TKVBitmap& b) { b.Spray(-5); }},
      {"Wave amplitude 0", [](TKVBitmap& b) { b.Wave(false, 3, 4, 0); }},
      {"Wave with wrap, amplitude 0", [](TKVBitmap& b) { b.Wave(true, 3, 4, 0); }},
      {"Wave period 0", [](TKVBitmap& b) { b.Wave(true, 0, 4, 9); }},
      {"Saturation(256)", [](TKVBitmap& b) { b.Saturation(256); }},
      {"BlurSteps(0)", [](TKVBitmap& b) { b.BlurSteps(0); }},
      {"Flip twice", [](TKVBitmap& b) { b.Flip(true); b.Flip(true); b.Flip(false); b.Flip(false); }},
      {"Invert twice", [](TKVBitmap& b) { b.Invert(); b.Invert(); }},
  };
  for (const Case& c : cases) {
    TKVBitmap b;
    Make(b, 7, 5);
    const std::vector<uint8_t> before = Pixels(b);
    c.effect(b);
    EXPECT_EQ(Pixels(b), before) << c.what;
  }
}

TEST(Effects, FiltersOfOneColourStayThatColour) {
  // Blurring and sharpening a single colour must keep it everywhere, edges included.
  for (auto effect : std::vector<std::function<void(TKVBitmap&)>>{[](TKVBitmap& b) { b.Blur(0); },
                                                                   [](TKVBitmap& b) { b.Blur(3); },
                                                                   [](TKVBitmap& b) { b.Sharpen(1); },
                                                                   [](TKVBitmap& b) { b.Sharpen(4); }}) {
    TKVBitmap b;
    b.SetSize(6, 4);
    Paint(b, {90, 150, 33});
    effect(b);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) ASSERT_EQ(Px(b, x, y), (TPixel{90, 150, 33}));
  }
}

TEST(Effects, TablesOfContrastLightenAndSaturation) {
  TKVBitmap b;
  b.SetSize(1, 1);
  Paint(b, {100, 200, 128});
  b.Contrast(256);  // 100 - 28, 200 + 72, 128 + 0
  EXPECT_EQ(Px(b, 0, 0), (TPixel{72, 255, 128}));
  Paint(b, {100, 0, 255});
  b.Lighten(128);
  // Lighten(128) moves each channel halfway to 255, rounding down: 100 + 155/2 = 177, 0 + 255/2 =
  // 127.
  EXPECT_EQ(Px(b, 0, 0), (TPixel{177, 127, 255}));
  b.Lighten(256);
  // Lighten(256) gives white, and Lighten(-256) black.
  EXPECT_EQ(Px(b, 0, 0), (TPixel{255, 255, 255}));
  b.Lighten(-256);
  EXPECT_EQ(Px(b, 0, 0), (TPixel{0, 0, 0}));
  Paint(b, {30, 60, 90});
  b.Saturation(0);
  // Saturation 0 gives the grey 60, the mean of 30, 60 and 90.
  EXPECT_EQ(Px(b, 0, 0), (TPixel{60, 60, 60}));
  Paint(b, {30, 60, 90});
  b.Saturation(512);  // grey 60: 60 + 2c - 120
  EXPECT_EQ(Px(b, 0, 0), (TPixel{0, 60, 120}));
  Paint(b, {30, 60, 90});
  b.Saturation(-7);
  EXPECT_EQ(Px(b, 0, 0), (TPixel{60, 60, 60})) << "clamped to 0";
  Paint(b, {30, 60, 90});
  b.Saturation(1 << 30);
  EXPECT_EQ(Px(b, 0, 0), (TPixel{0, 60, 255})) << "clamped to 65535";
}

TEST(Effects, TintColorSparesTheKeyAndAddColorClamps) {
  TKVBitmap b;
  b.SetSize(2, 1);
  Paint(b, {0, 0, 255});
  std::copy_n(TPixel{10, 20, 30}.begin(), 3, b.Row(0) + 3);
  // clRed is the pixel that reads blue 0, green 0, red 255, so TintColor must leave that pixel
  // alone.
  b.TransparentColor = clRed;
  b.TintColor(200, 192, 100);
  EXPECT_EQ(Px(b, 0, 0), (TPixel{0, 0, 255})) << "the key colour";
  EXPECT_EQ(Px(b, 1, 0), (TPixel{0, 20, 38}));
  b.AddColor(300, -25, 7);
  // AddColor takes red, green, blue: 38 + 300 clamps to 255, 20 - 25 to 0, and 0 + 7 gives 7.
  EXPECT_EQ(Px(b, 1, 0), (TPixel{7, 0, 255}));
}

TEST(Effects, RotateAndFlipMovePixels) {
  TKVBitmap b;
  Make(b, 4, 4);
  TKVBitmap original;
  original.Assign(&b);
  // Turned by 180 degrees, each pixel (x, y) goes to (3 - x, 3 - y).
  b.Rotate(QPoint(-1, -1), 180);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Px(b, 3 - x, 3 - y), Px(original, x, y)) << x << "," << y;

  Make(b, 5, 3);
  original.Assign(&b);
  // Flip(true) mirrors left to right, Flip(false) top to bottom.
  b.Flip(true);
  EXPECT_EQ(Px(b, 0, 1), Px(original, 4, 1));
  EXPECT_EQ(Px(b, 2, 1), Px(original, 2, 1));
  b.Flip(false);
  EXPECT_EQ(Px(b, 0, 0), Px(original, 4, 2));

  TKVBitmap narrow;
  Make(narrow, 1, 4);
  const std::vector<uint8_t> before = Pixels(narrow);
  // An image one pixel wide has nothing to mirror across.
  narrow.Flip(true);
  EXPECT_EQ(Pixels(narrow), before);
}

TEST(Effects, SprayTakesItsNumbersFromTheRandomSource) {
  TKVBitmap b;
  Make(b, 3, 3);
  TKVBitmap original;
  original.Assign(&b);
  // r = 1, then Random(2) = 0 twice: every pixel takes its lower-right neighbour (clamped).
  std::vector<int32_t> asked;
  b.Random = [&asked](int32_t n) {
    asked.push_back(n);
    return n == 5 ? 1 : 0;
  };
  b.Spray(5);
  EXPECT_EQ(asked.front(), 5);
  EXPECT_EQ(asked[1], 2);
  EXPECT_EQ(asked[2], 2);
  // Spray moves the pixel at (0, 0) to take that of (1, 1).
  EXPECT_EQ(Px(b, 0, 0), Px(original, 1, 1));
  // The corner (2, 2) has no lower-right neighbour, so clamping keeps it.
  EXPECT_EQ(Px(b, 2, 2), Px(original, 2, 2));
}

TEST(Effects, WaveShiftsRowsAndColumns) {
  TKVBitmap b;
  Make(b, 6, 4);
  TKVBitmap original;
  original.Assign(&b);
  // XPeriod huge: k = 0 for every column; YPeriod gives row shifts round(sin(y / 1) x 2).
  b.Wave(false, 1e9, 1, 2);
  const int shift[] = {0, 2, 2, 0};  // round(0), round(1.68), round(1.82), round(0.28)
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const int s = x + shift[y];
      // Without wrap, the pixels that come in from past the right edge are black.
      EXPECT_EQ(Px(b, x, y), s < 6 ? Px(original, s, y) : (TPixel{0, 0, 0})) << x << "," << y;
    }
  Make(b, 6, 4);
  b.Wave(true, 1e9, 1, 2);
  // With wrap, 5 + 2 = 7 wraps round to column 1 in a width of 6.
  EXPECT_EQ(Px(b, 5, 1), Px(original, 1, 1)) << "wrapped column";
}

TEST(Effects, DistancesBeyondTheImageSampleItsEdges) {
  constexpr int32_t Max = std::numeric_limits<int32_t>::max();
  constexpr int32_t Min = std::numeric_limits<int32_t>::min();
  struct Case {
    const char* what;
    std::function<void(TKVBitmap&)> extreme, plain;
  } cases[] = {
      {"Blur(2^31 - 1)", [](TKVBitmap& b) { b.Blur(Max); }, [](TKVBitmap& b) { b.Blur(100); }},
      {"Blur(-2^31)", [](TKVBitmap& b) { b.Blur(Min); }, [](TKVBitmap& b) { b.Blur(-100); }},
      {"Sharpen(2^31 - 1)", [](TKVBitmap& b) { b.Sharpen(Max); }, [](TKVBitmap& b) { b.Sharpen(100); }},
      {"Sharpen(-2^31)", [](TKVBitmap& b) { b.Sharpen(Min); }, [](TKVBitmap& b) { b.Sharpen(-100); }},
      // Every step from the longer side on blurs alike; the steps stop once nothing changes.
      {"BlurSteps(2^31 - 1)", [](TKVBitmap& b) { b.BlurSteps(Max); },
       [](TKVBitmap& b) {
         for (int d = 1000; d >= 1; --d) b.Blur(d);
       }},
  };
  for (const Case& c : cases) {
    TKVBitmap extreme, plain;
    Make(extreme, 7, 5);
    Make(plain, 7, 5);
    c.extreme(extreme);
    c.plain(plain);
    // Beyond the image, a distance samples only the edges, so 2^31 - 1 blurs a 7 x 5 image just as
    // 100 does.
    EXPECT_EQ(Pixels(extreme), Pixels(plain)) << c.what;
  }
}

TEST(Effects, WaveShiftsBeyondInt64WrapAsExactIntegers) {
  // sin(t) = t for the tiny angles x / 2^100, so the shifts are exactly x * 2^64 and y * 2^64 for
  // an amplitude of 2^164, and x * 16, y * 16 for 2^104. Both leave the same remainders modulo the
  // width 5 and the heights 3 and 4 (2^64 and 16 are both 1 modulo 3 and 5, 0 modulo 4).
  const double period = std::ldexp(1.0, 100);
  for (bool wrap : {true, false})
    for (double sign : {1.0, -1.0}) {
      TKVBitmap huge, small;
      Make(huge, 5, 4);
      Make(small, 5, 4);
      // The amplitudes 2^164 and 2^104 must give the same wrapped or clipped result for both
      // signs.
      huge.Wave(wrap, period, period, sign * std::ldexp(1.0, 164));
      small.Wave(wrap, period, period, sign * std::ldexp(1.0, 104));
      EXPECT_EQ(Pixels(huge), Pixels(small)) << "wrap " << wrap << ", sign " << sign;
    }
}

TEST(Effects, ExtremeArgumentsTakeEveryPixelFromTheImage) {
  constexpr double Inf = std::numeric_limits<double>::infinity();
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<void(TKVBitmap&)> effect;
    // An effect marked unchanged must leave every byte as it was; any other must at least take its
    // pixels from the image.
    bool unchanged;  // refused, as a shift or the angle is no number, or no shift at all
  } cases[] = {
      {"Wave with wrap, amplitude 1e20", [](TKVBitmap& b) { b.Wave(true, 1, 1, 1e20); }, false},
      {"Wave with wrap, amplitude -1e20", [](TKVBitmap& b) { b.Wave(true, 1, 1, -1e20); }, false},
      {"Wave with wrap, largest amplitude", [](TKVBitmap& b) { b.Wave(true, 0.3, 0.7, std::numeric_limits<double>::max()); }, false},
      {"Wave, amplitude 1e20", [](TKVBitmap& b) { b.Wave(false, 1, 1, 1e20); }, false},
      {"Wave, infinite amplitude", [](TKVBitmap& b) { b.Wave(true, 1, 1, Inf); }, true},
      {"Wave, amplitude NaN", [](TKVBitmap& b) { b.Wave(true, 1, 1, NaN); }, true},
      {"Wave, period NaN", [](TKVBitmap& b) { b.Wave(false, NaN, 1, 3); }, true},
      {"Wave, period so small the angle is infinite", [](TKVBitmap& b) { b.Wave(true, 1, 1e-320, 3); }, true},
      {"Wave, infinite periods", [](TKVBitmap& b) { b.Wave(true, Inf, -Inf, 3); }, true},  // sin(0): no shift
      {"Rotate by NaN", [](TKVBitmap& b) { b.Rotate(QPoint(-1, -1), NaN); }, true},
      {"Rotate by infinity", [](TKVBitmap& b) { b.Rotate(QPoint(-1, -1), -Inf); }, true},
      {"Rotate by the largest angle", [](TKVBitmap& b) { b.Rotate(QPoint(2147483647, -2147483647 - 1), 1.7e308); }, false},
      {"Spray(2^31 - 1)", [](TKVBitmap& b) { b.Spray(std::numeric_limits<int32_t>::max()); }, false},
  };
  for (const Case& c : cases) {
    TKVBitmap b;
    Make(b, 5, 4);
    const std::vector<uint8_t> before = Pixels(b);
    std::set<TPixel> colours;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) colours.insert(Px(b, x, y));
    // Black joins the allowed colours, because a wave without wrap fills with it.
    colours.insert(TPixel{0, 0, 0});  // what a wave without wrap leaves
    c.effect(b);
    if (c.unchanged) {
      EXPECT_EQ(Pixels(b), before) << c.what;
    }
    // After the effect, every pixel must be one of the original colours or black: the effect
    // copies pixels but mixes none.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_TRUE(colours.count(Px(b, x, y))) << c.what << " at " << x << "," << y;
  }
  // A finite angle too large to turn into radians turns by its remainder of whole turns.
  TKVBitmap huge, turned;
  Make(huge, 5, 4);
  Make(turned, 5, 4);
  huge.Rotate(QPoint(-1, -1), 1.7e308);
  // A turn of 1.7e308 degrees must equal a turn by its remainder modulo 360.
  turned.Rotate(QPoint(-1, -1), std::fmod(1.7e308, 360.0));
  EXPECT_EQ(Pixels(huge), Pixels(turned));
}

TEST(Effects, SmallImagesAndEmboss) {
  // Images of one or two pixels on a side must come through every effect in turn, with nothing
  // read or written past them.
  for (QSize size : {QSize(1, 1), QSize(1, 5), QSize(5, 1), QSize(2, 2)}) {
    TKVBitmap b;
    Make(b, size.width(), size.height());
    b.Emboss();
    b.Wave(true, 0.5, 0.5, 7);
    b.Rotate(QPoint(-1, -1), 33);
    b.Blur(9);
    b.Sharpen(9);
    b.Spray(3);
  }
  TKVBitmap b;
  b.SetSize(2, 3);
  Paint(b, {100, 100, 100});
  b.Emboss();
  EXPECT_EQ(Px(b, 0, 0), (TPixel{127, 127, 127}));  // ((255 - 100) + 100) >> 1
  TKVBitmap empty;
  // Effects on a bitmap with no pixels must leave it empty.
  empty.Grayscale();
  empty.Wave(true, 1, 1, 1);
  EXPECT_TRUE(empty.Empty());
}

}  // namespace
}  // namespace dravik
