// TKVBitmap: pixel memory layout, sizes, canvas, drawing (plain, transparent, stretched, tiled),
// stash, copies and BMP files.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "skin/KVBitmap.h"

namespace dravik {
namespace {

// Pixel (x, y) in blue, green, red order.
std::array<uint8_t, 3> Px(TKVBitmap& b, int x, int y) {
  // The pixel's address is the row start plus three bytes per pixel, so pixels are packed 24-bit
  // blue, green, red with no gap between them; for x = 2 the pixel starts at byte 6 of the row.
  const uint8_t* p = b.Row(y) + x * 3;
  return {p[0], p[1], p[2]};
}

// Calls f once per pixel, row by row, and writes its three bytes in place; the padding bytes at
// the end of each row are never touched.
void Fill(TKVBitmap& b, std::function<std::array<uint8_t, 3>(int, int)> f) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      auto v = f(x, y);
      std::copy(v.begin(), v.end(), b.Row(y) + x * 3);
    }
}

TEST(KVBitmap, RowsArePaddedToFourBytes) {
  // Each stride is width x 3 rounded up to a multiple of 4: 3 → 4, 6 → 8, 9 → 12, 12 → 12 and 15 →
  // 16.
  const int strides[] = {4, 8, 12, 12, 16};
  for (int w = 1; w <= 5; ++w) {
    TKVBitmap b;
    b.SetSize(w, 3);
    EXPECT_EQ(b.Stride(), strides[w - 1]) << w;
    EXPECT_EQ(b.ImageSize(), strides[w - 1] * 3);
    // Row 2 lies two whole strides after row 0, and row 0 starts at Bits, so rows are stored
    // top-down in one block.
    EXPECT_EQ(b.Row(2) - b.Row(0), 2 * strides[w - 1]);
    EXPECT_EQ(b.Row(0), b.Bits());
    EXPECT_EQ(Px(b, w - 1, 2), (std::array<uint8_t, 3>{0, 0, 0})) << "a new image is black";
  }
}

TEST(KVBitmap, SizesEmptinessAndFill) {
  TKVBitmap b;
  EXPECT_TRUE(b.Empty());
  // A zero width leaves the image empty even with a non-zero height, and an empty image hands out
  // no canvas.
  b.SetSize(0, 10);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Canvas(), nullptr);
  QImage target(4, 4, QImage::Format_RGB32);
  target.fill(Qt::white);
  {
    QPainter p(&target);
    b.Draw(p, QRect(0, 0, 4, 4));
  }
  EXPECT_EQ(target.pixel(0, 0), qRgb(255, 255, 255)) << "an empty image draws nothing";

  // FillColor must be set before SetSize, which paints new pixels with it; Rgb takes red first, so
  // Rgb(10, 20, 30) is stored as blue 30, green 20, red 10.
  b.FillColor = Rgb(10, 20, 30);
  b.SetSize(3, 2);
  EXPECT_EQ(Px(b, 2, 1), (std::array<uint8_t, 3>{30, 20, 10}));
  Fill(b, [](int x, int y) { return std::array<uint8_t, 3>{uint8_t(x), uint8_t(y), 7}; });
  // Resize to the current size keeps the pixels written by Fill; any other size rebuilds the image
  // in FillColor.
  b.Resize(3, 2);
  EXPECT_EQ(Px(b, 2, 1), (std::array<uint8_t, 3>{2, 1, 7})) << "same size keeps the pixels";
  b.Resize(4, 2);
  EXPECT_EQ(Px(b, 2, 1), (std::array<uint8_t, 3>{30, 20, 10})) << "a new size is a new image";
  b.SetHeight(5);
  EXPECT_EQ(b.Height(), 5);
  b.SetWidth(2);
  EXPECT_EQ(b.Width(), 2);
}

TEST(KVBitmap, PixelMemoryBeyondASigned32BitImageSizeIsNotMade) {
  // The largest memory a signed 32-bit ImageSize holds is 2147483644 bytes (4 x 536870911): rows of
  // 1027996 bytes, width 342665, and 2089 of them. One pixel or one row more does not fit.
  struct Case {
    int width, height;
    int imageSize;  // 0: the image stays empty
  } cases[] = {{342665, 2089, 2147483644}, {342665, 2090, 0},  {342666, 2089, 0},
               {100000, 7200, 0},           {1, 2147483647, 0}, {2147483647, 1, 0},
               {2147483647, 2147483647, 0}, {89478485, 1, 0}};  // the last fits, but is too wide for Qt
  for (const Case& c : cases) {
    TKVBitmap b;
    // Starting from a 3 x 3 image shows that a size that cannot be made leaves the image empty
    // rather than keeping the old pixels.
    b.SetSize(3, 3);
    b.SetSize(c.width, c.height);
    EXPECT_EQ(b.ImageSize(), c.imageSize) << c.width << " x " << c.height;
    EXPECT_EQ(b.Empty(), c.imageSize == 0) << c.width << " x " << c.height;
    if (c.imageSize == 0) {
      EXPECT_EQ(b.Width(), 0);
      EXPECT_EQ(b.Canvas(), nullptr);
      // Each of these calls must be harmless on an empty image, and assigning an empty image
      // empties the target.
      b.Rotate(QPoint(-1, -1), 30);
      b.Wave(true, 2, 2, 3);
      b.StashImage();
      b.UnstashImage();
      TKVBitmap copy;
      copy.SetSize(2, 2);
      ASSERT_TRUE(b.AssignTo(&copy));
      EXPECT_TRUE(copy.Empty());
    } else {
      ASSERT_NE(b.Canvas(), nullptr);
      uint8_t* last = b.Row(c.height - 1) + (c.width - 1) * 3;
      // The last pixel plus the remainder of its stride lands exactly at Bits + ImageSize, so the
      // final row is as long as the others.
      EXPECT_EQ(last + b.Stride() - (c.width - 1) * 3, b.Bits() + c.imageSize) << "rows end at ImageSize";
      // Writing the red byte of the very last pixel shows that the whole block is usable.
      last[2] = 7;
      EXPECT_EQ(Px(b, c.width - 1, c.height - 1), (std::array<uint8_t, 3>{0, 0, 7}));
    }
  }
}

TEST(KVBitmap, TheCanvasPaintsIntoThePixelMemory) {
  TKVBitmap b;
  int changes = 0;
  // OnChange fires once for SetSize; painting through the canvas and effects such as Grayscale do
  // not fire it.
  b.OnChange = [&changes](TGraphic*) { ++changes; };
  b.SetSize(10, 10);
  EXPECT_EQ(changes, 1);
  b.Canvas()->fillRect(2, 3, 1, 1, QColor(1, 2, 3));
  // QColor(1, 2, 3) has red 1 and blue 3, which reach memory as {3, 2, 1}, so the canvas paints
  // straight into the pixel bytes.
  EXPECT_EQ(Px(b, 2, 3), (std::array<uint8_t, 3>{3, 2, 1}));
  b.Grayscale();
  EXPECT_EQ(changes, 1) << "effects raise no change";
  b.ChangeLock = true;
  b.SetSize(4, 4);
  EXPECT_EQ(changes, 1) << "the change lock holds it back";
}

TEST(KVBitmap, SmoothStretchIsBilinearInFixedPoint) {
  TKVBitmap b;
  b.SetSize(2, 2);
  // Source blue is 0 in column 0 and 200 in column 1; green is 0 in row 0 and 100 in row 1.
  Fill(b, [](int x, int y) { return std::array<uint8_t, 3>{uint8_t(x * 200), uint8_t(y * 100), 0}; });
  QImage target(4, 4, QImage::Format_RGB32);
  {
    QPainter p(&target);
    b.SmoothStretchDraw(p, QRect(0, 0, 4, 4));
  }
  // dx = dy = 8192: columns sample 0, 0.25, 0.5 and 0.75 of the way between the two source columns.
  const int blue[] = {0, 50, 100, 150};
  const int green[] = {0, 25, 50, 75};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(qBlue(target.pixel(i, 0)), blue[i]) << i;
    EXPECT_EQ(qGreen(target.pixel(0, i)), green[i]) << i;
  }
  EXPECT_EQ(qBlue(target.pixel(3, 3)), 150);
  EXPECT_EQ(qGreen(target.pixel(3, 3)), 75);

  TKVBitmap one;
  one.SetSize(1, 1);
  Fill(one, [](int, int) { return std::array<uint8_t, 3>{9, 8, 7}; });
  {
    QPainter p(&target);
    one.SmoothStretchDraw(p, QRect(0, 0, 3, 3));
  }
  // {9, 8, 7} is stored blue first, so on screen it reads as qRgb(7, 8, 9).
  EXPECT_EQ(target.pixel(2, 2), qRgb(7, 8, 9)) << "one pixel stretches to one colour";
}

TEST(KVBitmap, TransparentDrawingLeavesTheKeyColourOut) {
  TKVBitmap b;
  b.SetSize(3, 1);
  // Columns 0 and 2 hold red 200; column 1 is white.
  Fill(b, [](int x, int) { return x == 1 ? std::array<uint8_t, 3>{255, 255, 255} : std::array<uint8_t, 3>{0, 0, 200}; });
  b.Transparent = true;  // key: the top-left pixel, red
  QImage target(3, 1, QImage::Format_RGB32);
  target.fill(qRgb(0, 255, 0));
  {
    QPainter p(&target);
    b.Draw(p, QRect(0, 0, 3, 1));
  }
  // With no key colour set, the top-left pixel (red 200) is the key, so both red pixels let the
  // green background through.
  EXPECT_EQ(target.pixel(0, 0), qRgb(0, 255, 0));
  EXPECT_EQ(target.pixel(1, 0), qRgb(255, 255, 255));
  EXPECT_EQ(target.pixel(2, 0), qRgb(0, 255, 0));

  TKVBitmap keyed;
  keyed.SetSize(2, 1);
  Fill(keyed, [](int x, int) { return x == 0 ? std::array<uint8_t, 3>{1, 1, 1} : std::array<uint8_t, 3>{0, 0, 255}; });
  keyed.Transparent = true;
  // An explicit TransparentColor takes the place of the top-left rule: pixel 0, {1, 1, 1}, is now
  // drawn.
  keyed.TransparentColor = clRed;
  target.fill(qRgb(0, 0, 255));
  {
    QPainter p(&target);
    keyed.Draw(p, QRect(0, 0, 2, 1));
    keyed.FastStretchDraw(p, QRect(2, 0, 1, 1));
  }
  EXPECT_EQ(target.pixel(0, 0), qRgb(1, 1, 1));
  EXPECT_EQ(target.pixel(1, 0), qRgb(0, 0, 255)) << "the red key shows the blue behind";
}

TEST(KVBitmap, TileDrawRepeatsFromTheScrollOffset) {
  TKVBitmap b;
  b.SetSize(2, 1);
  Fill(b, [](int x, int) { return std::array<uint8_t, 3>{0, 0, uint8_t(x ? 200 : 100)}; });
  QImage target(5, 2, QImage::Format_RGB32);
  target.fill(Qt::black);
  {
    QPainter p(&target);
    // The 2 x 1 source repeats across and down: column 3 is 3 mod 2 = 1 (red 200), column 4 is 0
    // (red 100), and row 1 repeats row 0.
    b.TileDraw(p, QRect(0, 0, 5, 2));
  }
  EXPECT_EQ(qRed(target.pixel(0, 0)), 100);
  EXPECT_EQ(qRed(target.pixel(3, 1)), 200);
  EXPECT_EQ(qRed(target.pixel(4, 1)), 100);
}

TEST(KVBitmap, StashAndUnstashRestoreSizeAndPixels) {
  TKVBitmap b;
  b.SetSize(5, 3);
  Fill(b, [](int x, int y) { return std::array<uint8_t, 3>{uint8_t(x), uint8_t(y), uint8_t(x * y)}; });
  // All ImageSize bytes are compared, padding included.
  const std::vector<uint8_t> before(b.Bits(), b.Bits() + b.ImageSize());
  b.StashImage();
  EXPECT_TRUE(b.Empty());
  b.UnstashImage();
  ASSERT_FALSE(b.Empty());
  EXPECT_EQ(b.Width(), 5);
  EXPECT_EQ(std::vector<uint8_t>(b.Bits(), b.Bits() + b.ImageSize()), before);
  // With nothing stashed, UnstashImage leaves the current image as it is.
  b.UnstashImage();  // nothing stashed any more
  EXPECT_EQ(b.Width(), 5);
}

TEST(KVBitmap, CopiesKeepPixelsAndSettings) {
  TKVBitmap a, b;
  a.SetSize(3, 2);
  Fill(a, [](int x, int y) { return std::array<uint8_t, 3>{uint8_t(x), uint8_t(y), 5}; });
  a.Smooth = true;
  a.TransparentColor = clRed;
  a.ColorTable[3] = {1, 2, 3, 0};
  // Assign copies the pixels together with Smooth, TransparentColor and ColorTable.
  ASSERT_TRUE(b.Assign(&a));
  EXPECT_EQ(Px(b, 2, 1), (std::array<uint8_t, 3>{2, 1, 5}));
  EXPECT_TRUE(b.Smooth);
  EXPECT_EQ(b.TransparentColor, clRed);
  EXPECT_EQ(b.ColorTable[3], (std::array<uint8_t, 4>{1, 2, 3, 0}));
  QImage empty;
  // Assigning a null QImage empties the bitmap.
  b.Assign(&empty);
  EXPECT_TRUE(b.Empty());

  TKVBitmap scaled;
  scaled.SetSize(2, 2);
  Fill(scaled, [](int, int) { return std::array<uint8_t, 3>{40, 50, 60}; });
  // ScaleTo sets the new size and keeps the content, so a single-colour image keeps its colour in
  // the new corner (3, 5).
  scaled.ScaleTo(4, 6);
  EXPECT_EQ(scaled.Width(), 4);
  EXPECT_EQ(Px(scaled, 3, 5), (std::array<uint8_t, 3>{40, 50, 60}));
}

TEST(KVBitmap, BmpFilesKeepTheirColourTableAndPixelFormat) {
  QImage palette(4, 2, QImage::Format_Indexed8);
  QVector<QRgb> colors;
  // Entry i is red i, green 255 - i, blue (i x 7) mod 256; entry 200 is red 200, green 55, blue
  // 1400 - 1280 = 120.
  for (int i = 0; i < 256; ++i) colors.push_back(qRgb(i, 255 - i, (i * 7) % 256));
  palette.setColorTable(colors);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) palette.setPixel(x, y, static_cast<uint>(x * 40 + y));
  QBuffer file;
  file.open(QIODevice::ReadWrite);
  ASSERT_TRUE(palette.save(&file, "BMP"));
  file.seek(0);

  TKVBitmap b;
  ASSERT_TRUE(b.LoadFromStream(file));
  // Loading expands indices to 24-bit pixels in memory, while PixelFormat and ColorTable keep what
  // the file had, in blue, green, red, 0 order.
  EXPECT_EQ(b.PixelFormat, TPixelFormat::pf8bit);
  EXPECT_EQ(b.ColorTable[200], (std::array<uint8_t, 4>{uint8_t((200 * 7) % 256), 55, 200, 0}));
  EXPECT_EQ(Px(b, 1, 1), (std::array<uint8_t, 3>{uint8_t((41 * 7) % 256), 214, 41}));
  QBuffer saved;
  saved.open(QIODevice::ReadWrite);
  ASSERT_TRUE(b.SaveToStream(saved));
  const QImage again = QImage::fromData(saved.data(), "BMP");
  EXPECT_EQ(again.format(), QImage::Format_Indexed8);
  EXPECT_EQ(again.colorTable(), colors);
  EXPECT_EQ(again.pixelIndex(1, 1), 41);
  // Byte 28 is the low byte of the bit count: 14 bytes of file header plus 14 bytes into the info
  // header.
  EXPECT_EQ(saved.data().at(28), 8) << "8 bits per pixel in the file header";

  QImage truecolour(3, 3, QImage::Format_RGB888);
  truecolour.fill(qRgb(10, 20, 30));
  QBuffer file24;
  file24.open(QIODevice::ReadWrite);
  ASSERT_TRUE(truecolour.save(&file24, "BMP"));
  file24.seek(0);
  ASSERT_TRUE(b.LoadFromStream(file24));
  EXPECT_EQ(b.PixelFormat, TPixelFormat::pf24bit);
  // A 24-bit file has no colour table, so loading it leaves the table from the 8-bit file in
  // place.
  EXPECT_EQ(b.ColorTable[200], (std::array<uint8_t, 4>{uint8_t((200 * 7) % 256), 55, 200, 0})) << "kept";
  QBuffer saved24;
  saved24.open(QIODevice::ReadWrite);
  ASSERT_TRUE(b.SaveToStream(saved24));
  EXPECT_EQ(saved24.data().at(28), 24);
  EXPECT_EQ(QImage::fromData(saved24.data(), "BMP").pixel(2, 2), qRgb(10, 20, 30));
}

}  // namespace
}  // namespace dravik

namespace dravik {
namespace {

// Six pure colours, exact in every depth, in the 3 x 2 image below and first in its colour table.
const std::array<QRgb, 6> Pure = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                                  qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 255, 0)};

TEST(KVBitmap, BmpFilesAreWrittenInThePixelFormat) {
  struct Case {
    TPixelFormat format;
    int bits, compression;
    // 0xFFFFFF keeps all 8 bits; 248 is 5 bits, 252 is 6 bits, so pf15bit is 5-5-5 and pf16bit is
    // 5-6-5.
    QRgb kept;  // the bits of each channel the file keeps (Qt reads 5 bits of 255 back as 248)
  } cases[] = {{TPixelFormat::pf4bit, 4, 0, 0xFFFFFF},           {TPixelFormat::pf8bit, 8, 0, 0xFFFFFF},
               {TPixelFormat::pf15bit, 16, 0, qRgb(248, 248, 248)}, {TPixelFormat::pf16bit, 16, 3, qRgb(248, 252, 248)},
               {TPixelFormat::pf24bit, 24, 0, 0xFFFFFF},          {TPixelFormat::pf32bit, 32, 0, 0xFFFFFF}};
  for (const Case& c : cases) {
    TKVBitmap b;
    b.SetSize(3, 2);
    for (size_t i = 0; i < Pure.size(); ++i) {
      // The table entries are filled first, so the 4-bit and 8-bit files can map each pure colour
      // to an exact entry.
      b.ColorTable[i] = {uint8_t(qBlue(Pure[i])), uint8_t(qGreen(Pure[i])), uint8_t(qRed(Pure[i])), 0};
      b.Canvas()->fillRect(int(i % 3), int(i / 3), 1, 1, QColor(Pure[i]));
    }
    b.PixelFormat = c.format;
    QBuffer file;
    file.open(QIODevice::ReadWrite);
    ASSERT_TRUE(b.SaveToStream(file));
    const QByteArray bytes = file.data();
    EXPECT_EQ(bytes.at(28), c.bits) << c.bits;
    // Byte 30 is the compression field: 0 for plain pixels, 3 for bit-field masks, which pf16bit
    // needs to mark its 5-6-5 layout.
    EXPECT_EQ(bytes.at(30), c.compression) << c.bits;
    const QImage qt = QImage::fromData(bytes, "BMP");
    ASSERT_FALSE(qt.isNull()) << c.bits;
    for (size_t i = 0; i < Pure.size(); ++i)
      EXPECT_EQ(qt.pixel(int(i % 3), int(i / 3)), Pure[i] & (c.kept | 0xFF000000)) << c.bits << " bits, " << i;

    file.seek(0);
    TKVBitmap again;
    ASSERT_TRUE(again.LoadFromStream(file));
    // Reading back gives the format that was written, so a 16-bit file with masks returns pf16bit
    // and one without returns pf15bit.
    EXPECT_EQ(again.PixelFormat, c.format) << c.bits << " bits, compression " << c.compression;
    for (size_t i = 0; i < Pure.size(); ++i) {
      const QRgb kept = Pure[i] & c.kept;
      EXPECT_EQ(Px(again, int(i % 3), int(i / 3)), (std::array<uint8_t, 3>{uint8_t(qBlue(kept)), uint8_t(qGreen(kept)), uint8_t(qRed(kept))}))
          << c.bits << " bits, " << i;
    }
  }
}

// A 2 x 2 BMP file with the 12-byte OS/2 header (16-bit sizes, 3-byte colour table entries), in
// the colours Pure[0 .. 3] from the top-left pixel on; an 8-bit one indexes them.
QByteArray Os2Bmp(int bits) {
  // The bits of a row are rounded up to whole 32-bit words: 24 bits gives (48 + 31) / 32 x 4 = 8
  // bytes and 8 bits gives 4 bytes.
  const int rowBytes = (2 * bits + 31) / 32 * 4;
  const int table = bits == 8 ? 256 * 3 : 0;
  // 14 bytes of file header and 12 bytes of core header come before the colour table; only the
  // 8-bit file has one (768 bytes).
  const int offset = 14 + 12 + table;
  QByteArray file("BM");
  // Writes the low n bytes of v, least significant first, as BMP expects.
  auto put = [&file](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) file.append(char((v >> (8 * i)) & 0xFF));
  };
  put(uint32_t(offset + 2 * rowBytes), 4);
  put(0, 4);
  put(uint32_t(offset), 4);
  put(12, 4);
  // The core header holds width, height, planes and bit count as 16-bit values, unlike the 40-byte
  // header.
  put(2, 2);
  put(2, 2);
  put(1, 2);
  put(uint32_t(bits), 2);
  for (int i = 0; i < table / 3; ++i) {
    // Entries 4 to 255 are filler that no pixel uses.
    const QRgb c = i < 4 ? Pure[size_t(i)] : qRgb(9, 9, 9);
    put(uint32_t(qBlue(c) | qGreen(c) << 8 | qRed(c) << 16), 3);
  }
  for (int y = 1; y >= 0; --y) {  // bottom row first
    const qsizetype start = file.size();
    for (int x = 0; x < 2; ++x) {
      const QRgb c = Pure[size_t(y * 2 + x)];
      // In the 8-bit file each pixel's index equals its Pure position.
      if (bits == 8)
        put(uint32_t(y * 2 + x), 1);
      else
        put(uint32_t(qBlue(c) | qGreen(c) << 8 | qRed(c) << 16), 3);
    }
    // Pads the row with zeros up to rowBytes, e.g. 6 pixel bytes plus 2 in the 24-bit file.
    file.append(QByteArray(rowBytes - (file.size() - start), '\0'));
  }
  return file;
}

TEST(KVBitmap, Os2BmpFilesGiveTheBitCountOfTheirOwnHeader) {
  for (const auto& [bits, format] : {std::pair{24, TPixelFormat::pf24bit}, std::pair{8, TPixelFormat::pf8bit}}) {
    QBuffer file;
    file.setData(Os2Bmp(bits));
    file.open(QIODevice::ReadOnly);
    TKVBitmap b;
    ASSERT_TRUE(b.LoadFromStream(file)) << bits;
    EXPECT_EQ(b.PixelFormat, format) << bits;
    // Pixel i is checked at (i mod 2, i / 2), top-down, so the loader must turn the bottom-up rows
    // of the file around.
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(Px(b, i % 2, i / 2), (std::array<uint8_t, 3>{uint8_t(qBlue(Pure[size_t(i)])), uint8_t(qGreen(Pure[size_t(i)])),
                                                               uint8_t(qRed(Pure[size_t(i)]))}))
          << bits << " bits, pixel " << i;
  }
}

}  // namespace
}  // namespace dravik
