// TKVBitmap: a picture held as 24-bit pixel memory (blue, green, red; rows top-down, padded to
// 4 bytes) with a canvas that paints straight into that memory, a 256-entry colour table for
// palette bitmaps, plain, transparent, stretched and tiled drawing, and a stash.
#include "skin/KVBitmap.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QScreen>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "skin/BmpFile.h"

namespace dravik {

namespace {
constexpr int BytesPerPixel = 3;

// Maps Qt's image format to the pixel format the bitmap reports. Both 24-bit byte orders count as
// pf24bit and all three 32-bit formats as pf32bit; any other format is pfCustom.
TPixelFormat FormatOf(const QImage& bitmap) {
  switch (bitmap.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return TPixelFormat::pf1bit;
    case QImage::Format_Indexed8: return TPixelFormat::pf8bit;
    case QImage::Format_RGB555: return TPixelFormat::pf15bit;
    case QImage::Format_RGB16: return TPixelFormat::pf16bit;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888: return TPixelFormat::pf24bit;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: return TPixelFormat::pf32bit;
    default: return TPixelFormat::pfCustom;
  }
}

// Table entries are kept blue, green, red, then a spare byte, as LoadFromBitmap stores them. Each
// is reordered into an opaque QRgb, so the result always has 256 colours.
QVector<QRgb> QtColorTable(const std::array<std::array<uint8_t, 4>, 256>& table) {
  QVector<QRgb> colors;
  for (const auto& e : table) colors.push_back(qRgb(e[2], e[1], e[0]));
  return colors;
}

// A fixed seed, so the default Random gives the same sequence on every run; all bitmaps that keep
// the default draw from this one generator.
std::mt19937& DefaultGenerator() {
  static std::mt19937 generator(0x4B56);
  return generator;
}
}  // namespace

TKVBitmap::TKVBitmap() {
  // Yields a value in 0..n-1, and 0 for n of 0 or less; n = 1 always gives 0.
  Random = [](int32_t n) {
    if (n <= 0) return 0;
    return std::uniform_int_distribution<int32_t>(0, n - 1)(DefaultGenerator());
  };
}

TKVBitmap::~TKVBitmap() {
  if (!stash_.empty()) DropStash();
  FreeImage();
}

// The painter works on image_, so it is ended before the image is released. Dropping the mask
// makes DrawTransparent build a new one for the next picture. Changed is not raised here.
void TKVBitmap::FreeImage() {
  canvas_.reset();
  image_ = QImage();
  bits_ = nullptr;
  mask_.clear();
  hasMask_ = false;
  width_ = height_ = imageSize_ = 0;
}

void TKVBitmap::Clear() { FreeImage(); }

// Sets width_ and height_ even when no memory results; image_ then stays null, and AttachImage
// turns that into an empty bitmap.
void TKVBitmap::MakeImage(int NewWidth, int NewHeight) {
  width_ = NewWidth;
  height_ = NewHeight;
  image_ = QImage();
  // ImageSize is 32-bit signed: a larger pixel memory is a section that cannot be made.
  const int64_t stride = int64_t{BytesPerPixel} * NewWidth + NewWidth % 4;
  // Checked by division so the product cannot overflow. The stride 3w + w%4 is a multiple of 4: w
  // = 5 gives 15 + 1 = 16, and w = 2 gives 6 + 2 = 8. A width of 1000 (stride 3000) allows at most
  // 715827 rows.
  if (NewWidth <= 0 || NewHeight <= 0 || stride > std::numeric_limits<int32_t>::max() / NewHeight) return;
  // Zeroed memory: black, and the row padding zero too, so that whole pixel memories compare.
  // Pages nobody writes cost nothing until they are touched.
  void* memory = std::calloc(static_cast<size_t>(stride * NewHeight), 1);
  if (memory == nullptr) return;
  // The QImage takes the calloc'd block with the stride just computed and frees it through the
  // cleanup function when its last copy goes.
  image_ = QImage(static_cast<uchar*>(memory), NewWidth, NewHeight, static_cast<qsizetype>(stride), QImage::Format_BGR888,
                  [](void* bits) { std::free(bits); }, memory);
  // Qt refuses some sizes that fit (too wide for its row arithmetic) and then keeps no buffer.
  if (image_.isNull()) std::free(memory);
}

// Must follow MakeImage. It caches the stride, size and bits pointer and opens the painter on
// image_; padding_ equals stride_ minus 3 × width_. Changed is raised whether or not an image
// came.
void TKVBitmap::AttachImage() {
  if (image_.isNull()) {
    FreeImage();
    Changed();
    return;
  }
  padding_ = width_ % 4;
  stride_ = static_cast<int>(image_.bytesPerLine());
  imageSize_ = stride_ * height_;
  bits_ = image_.bits();
  canvas_ = std::make_unique<QPainter>(&image_);
  Changed();
}

void TKVBitmap::MakePalette() {
  const auto& first = ColorTable[0];
  // A table whose first entry is all zero counts as not filled. An existing Qt table is kept until
  // Draw clears it.
  if (!palette_.isEmpty() || (first[0] == 0 && first[1] == 0 && first[2] == 0 && first[3] == 0)) return;
  palette_ = QtColorTable(ColorTable);
}

// Discards the old pixels. With clNone as FillColor the new memory stays zero, which is black.
// FillColor holds red in its low byte, hence the order of the QColor arguments.
void TKVBitmap::SetSize(int NewWidth, int NewHeight) {
  FreeImage();
  if (NewWidth <= 0 || NewHeight <= 0) return;
  MakeImage(NewWidth, NewHeight);
  AttachImage();
  if (FillColor != clNone && canvas_) {
    const TColor rgb = ColorToRgb(FillColor);
    canvas_->fillRect(0, 0, width_, height_, QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
  }
}

void TKVBitmap::Resize(int NewWidth, int NewHeight) {
  // Only a different size reallocates, so the same size keeps the pixels.
  if (NewWidth != width_ || NewHeight != height_) SetSize(NewWidth, NewHeight);
}

void TKVBitmap::ScaleTo(int NewWidth, int NewHeight) {
  if (NewWidth == width_ && NewHeight == height_) return;
  // The copy is needed because SetSize wipes the pixels. Drawing the copy at the new size goes
  // through Draw, so Smooth selects blending and Transparent lets key pixels show the fill.
  TKVBitmap copy;
  AssignTo(&copy);
  SetSize(NewWidth, NewHeight);
  if (canvas_) copy.Draw(*canvas_, QRect(0, 0, NewWidth, NewHeight));
}

void TKVBitmap::LoadFromBitmap(const QImage& Bitmap) {
  FreeImage();
  if (Bitmap.isNull()) return;
  MakeImage(Bitmap.width(), Bitmap.height());
  // Rows are copied one by one, width × 3 bytes each, because the converted image has its own
  // stride. Colour-table entries past the source's count keep their old values.
  const QImage converted = Bitmap.convertToFormat(QImage::Format_BGR888);
  for (int y = 0; y < height_ && !image_.isNull(); ++y)
    std::memcpy(image_.scanLine(y), converted.constScanLine(y), static_cast<size_t>(width_) * BytesPerPixel);
  AttachImage();
  PixelFormat = FormatOf(Bitmap);
  const QVector<QRgb> colors = Bitmap.colorTable();
  for (int i = 0; i < colors.size() && i < 256; ++i)
    ColorTable[static_cast<size_t>(i)] = {static_cast<uint8_t>(qBlue(colors[i])), static_cast<uint8_t>(qGreen(colors[i])),
                                          static_cast<uint8_t>(qRed(colors[i])), 0};
}

void TKVBitmap::LoadFromGraphic(TGraphic& Graphic) {
  QImage bitmap(Graphic.Width(), Graphic.Height(), QImage::Format_RGB32);
  if (bitmap.isNull()) {
    FreeImage();
    return;
  }
  // The graphic is painted over black, so whatever it leaves uncovered becomes black pixels.
  bitmap.fill(Qt::black);
  {
    QPainter painter(&bitmap);
    Graphic.Draw(painter, QRect(0, 0, Graphic.Width(), Graphic.Height()));
  }
  LoadFromBitmap(bitmap);
}

void TKVBitmap::LoadFromBits(const uint8_t* Source, int ByteCount, QSize Size) {
  FreeImage();
  if (Size.width() <= 0 || Size.height() <= 0) return;
  MakeImage(Size.width(), Size.height());
  if (!image_.isNull() && Source != nullptr && ByteCount > 0) {
    // The bytes must already be in this layout (BGR, padded rows). A shorter source leaves the
    // rest zero; a longer one is cut at the image size.
    const size_t bytes = std::min(static_cast<size_t>(ByteCount), static_cast<size_t>(image_.sizeInBytes()));
    std::memcpy(image_.bits(), Source, bytes);
  }
  AttachImage();
}

void TKVBitmap::SaveToBitmap(QImage& Bitmap) {
  // While this flag is set, a same-size Draw paints the plain image instead of the transparent
  // one.
  drawingIntoBitmap_ = true;
  QImage rgb = image_.convertToFormat(QImage::Format_RGB32);
  switch (PixelFormat) {
    // A 1-bit bitmap uses the first two table entries as its colours.
    case TPixelFormat::pf1bit: Bitmap = rgb.convertToFormat(QImage::Format_Mono, QtColorTable(ColorTable).mid(0, 2)); break;
    // Qt has no 4-bit images: 8-bit ones of 16 colours stand for them, and are written as 4-bit files.
    case TPixelFormat::pf4bit: Bitmap = rgb.convertToFormat(QImage::Format_Indexed8, QtColorTable(ColorTable).mid(0, 16)); break;
    case TPixelFormat::pf8bit: Bitmap = rgb.convertToFormat(QImage::Format_Indexed8, QtColorTable(ColorTable)); break;
    case TPixelFormat::pf15bit: Bitmap = rgb.convertToFormat(QImage::Format_RGB555); break;
    case TPixelFormat::pf16bit: Bitmap = rgb.convertToFormat(QImage::Format_RGB16); break;
    case TPixelFormat::pf32bit: Bitmap = rgb; break;
    // 24-bit and custom formats stay in the BGR888 pixel memory, which Qt writes as a 24-bit file.
    default: Bitmap = image_.copy(); break;
  }
  drawingIntoBitmap_ = false;
}

void TKVBitmap::StashImage() {
  if (!stash_.empty()) DropStash();
  if (Empty()) return;
  // The raw pixel memory, padding included, moves out and the image is freed without raising
  // Changed. PixelFormat and ColorTable are left as they are.
  stash_.assign(image_.constBits(), image_.constBits() + imageSize_);
  stashSize_ = QSize(width_, height_);
  FreeImage();
}

void TKVBitmap::UnstashImage() {
  if (stash_.empty()) return;
  // LoadFromBits restores the exact layout, because the same size gives the same stride.
  LoadFromBits(stash_.data(), static_cast<int>(stash_.size()), stashSize_);
  DropStash();
}

void TKVBitmap::DropStash() {
  stash_.clear();
  stash_.shrink_to_fit();
  stashSize_ = QSize(0, 0);
}

uint32_t TKVBitmap::PixelAt(int x, int y) const {
  // x and y must lie inside the image, as nothing is checked. The result puts blue in the low
  // byte, matching ColorToPixel.
  const uint8_t* p = image_.constScanLine(y) + x * BytesPerPixel;
  return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
}

void TKVBitmap::MaskByColor(uint32_t Key) {
  for (int y = 0; y < height_; ++y) {
    uint8_t* p = Row(y);
    for (int x = 0; x < width_; ++x, p += BytesPerPixel) {
      const auto pixel = static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
      // Pixels equal to the key become black and all others white, which overwrites the picture;
      // BuildMask therefore runs this on a copy.
      const uint8_t v = pixel == (Key & 0xFFFFFF) ? 0 : 255;
      p[0] = p[1] = p[2] = v;
    }
  }
}

void TKVBitmap::BuildMask() {
  TKVBitmap copy;
  AssignTo(&copy);
  // With no TransparentColor, the top-left pixel is the key. A mask entry is true (opaque) where
  // the masked copy is white, that is, where the pixel differs from the key.
  const uint32_t key = TransparentColor == clNone ? copy.PixelAt(0, 0) : ColorToPixel(TransparentColor);
  copy.MaskByColor(key);
  mask_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), false);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) mask_[static_cast<size_t>(y) * width_ + x] = copy.PixelAt(x, y) != 0;
  hasMask_ = true;
}

void TKVBitmap::DrawTransparent(QPainter& Canvas, const QRect& Rect) {
  if (Empty()) return;
  // The mask is made once and kept: it does not follow later changes of the pixels.
  if (!hasMask_) BuildMask();
  // The image where its mask is set, the destination elsewhere: the image with the key pixels made
  // fully clear, painted over the destination.
  QImage masked = image_.convertToFormat(QImage::Format_ARGB32);
  // Cleared entries become fully transparent (0), so SourceOver leaves the destination visible
  // there. The image is placed unscaled at the rectangle's corner and clipped to it.
  for (int y = 0; y < height_; ++y) {
    auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
    for (int x = 0; x < width_; ++x)
      if (!mask_[static_cast<size_t>(y) * width_ + x]) line[x] = 0;
  }
  Canvas.save();
  Canvas.setClipRect(Rect, Qt::IntersectClip);
  Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
  Canvas.drawImage(Rect.topLeft(), masked);
  Canvas.restore();
}

void TKVBitmap::SmoothStretchDraw(QPainter& Canvas, const QRect& Rect) {
  const int tw = Rect.width();
  const int th = Rect.height();
  if (Empty() || tw < 1 || th < 1) return;
  TKVBitmap target;
  target.SetSize(tw, th);
  if (target.Empty()) return;
  // Bilinear stretch in 15-bit fixed point. For w = 3 and tw = 5, dx = 2·32768/5 = 13107; at j =
  // 4, X = 52428, so sx = 1 and fx = 19660 (about 0.6). Since (tw−1)·dx < (w−1)·32768, sx never
  // passes w − 2, so sx + 1 stays inside the row.
  const int64_t dx = (static_cast<int64_t>(width_ - 1) * 32768) / tw;
  const int64_t dy = (static_cast<int64_t>(height_ - 1) * 32768) / th;
  for (int i = 0; i < th; ++i) {
    const int64_t Y = i * dy;
    const int sy = static_cast<int>(Y >> 15);
    const int64_t fy = Y & 32767;
    const uint8_t* row0 = image_.constScanLine(sy);
    const uint8_t* row1 = image_.constScanLine(height_ == 1 ? sy : sy + 1);
    uint8_t* out = target.Row(i);
    for (int j = 0; j < tw; ++j, out += BytesPerPixel) {
      const int64_t X = j * dx;
      const int sx = static_cast<int>(X >> 15);
      const int64_t fx = X & 32767;
      // The right-hand neighbours weigh nothing in a one-pixel-wide image.
      const int nx = width_ == 1 ? sx : sx + 1;
      // The four weights always sum to 32768, because wa + wa2 = 32768 − fy and wb + wb2 = fy. The
      // blended channel therefore never exceeds 255.
      const int64_t wa2 = (fx * (32768 - fy)) >> 15;
      const int64_t wa = (32768 - fy) - wa2;
      const int64_t wb2 = (fx * fy) >> 15;
      const int64_t wb = fy - wb2;
      for (int ch = 0; ch < BytesPerPixel; ++ch) {
        const int64_t a = row0[sx * 3 + ch], a2 = width_ == 1 ? 0 : row0[nx * 3 + ch];
        const int64_t b = row1[sx * 3 + ch], b2 = width_ == 1 ? 0 : row1[nx * 3 + ch];
        out[ch] = static_cast<uint8_t>((a * wa + a2 * wa2 + b * wb + b2 * wb2) >> 15);
      }
    }
  }
  // The mask comes from the stretched copy and that copy's own TransparentColor, not from this
  // bitmap's.
  if (Transparent)
    target.DrawTransparent(Canvas, Rect);
  else
    Canvas.drawImage(Rect.topLeft(), target.Image());
}

void TKVBitmap::FastStretchDraw(QPainter& Canvas, const QRect& Rect) {
  if (Empty() || Rect.width() < 1 || Rect.height() < 1) return;
  // Colour on colour: rows and columns are dropped or repeated, never blended.
  const QImage stretched = image_.scaled(Rect.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  if (Transparent) {
    TKVBitmap target;
    target.LoadFromBitmap(stretched);
    target.DrawTransparent(Canvas, Rect);
  } else {
    Canvas.drawImage(Rect.topLeft(), stretched);
  }
}

void TKVBitmap::TileDraw(QPainter& Canvas, const QRect& Rect) {
  if (Empty()) return;
  const int right = Rect.left() + Rect.width();
  const int bottom = Rect.top() + Rect.height();
  for (int y = 0; y < bottom; y += height_)
    for (int x = 0; x < right; x += width_) Draw(Canvas, QRect(x - Rect.left(), y - Rect.top(), width_, height_));
}

void TKVBitmap::Draw(QPainter& Canvas, const QRect& Rect) {
  if (Empty()) return;
  const QScreen* screen = QGuiApplication::primaryScreen();
  // The Qt colour table is built only when UsePalette is on and the primary screen has 8 bits or
  // fewer.
  const bool paletteDisplay = UsePalette && screen != nullptr && screen->depth() <= 8;
  if (paletteDisplay) MakePalette();
  if (Rect.width() == width_ && Rect.height() == height_) {
    if (Transparent && !drawingIntoBitmap_)
      DrawTransparent(Canvas, Rect);
    else
      Canvas.drawImage(Rect.topLeft(), image_);
  } else if (Smooth) {
    SmoothStretchDraw(Canvas, Rect);
  } else {
    FastStretchDraw(Canvas, Rect);
  }
  // Qt keeps no palette of its own for a painter: the table lives for this one drawing.
  if (paletteDisplay) palette_.clear();
}

bool TKVBitmap::Assign(const TGraphic* Source) {
  if (Source == nullptr) {
    FreeImage();
    Changed();
    return true;
  }
  // Another TKVBitmap is copied with all its settings. Any other graphic is rendered through
  // LoadFromGraphic over black, and const_cast is used because Draw is not const.
  if (const auto* other = dynamic_cast<const TKVBitmap*>(Source)) return other->AssignTo(this);
  LoadFromGraphic(const_cast<TGraphic&>(*Source));
  return true;
}

void TKVBitmap::Assign(const QImage* Source) {
  if (Source == nullptr || Source->isNull()) {
    FreeImage();
    Changed();
    return;
  }
  PixelFormat = FormatOf(*Source);
  LoadFromBitmap(*Source);
}

bool TKVBitmap::AssignTo(TGraphic* Dest) const {
  auto* dest = dynamic_cast<TKVBitmap*>(Dest);
  if (dest == nullptr) return false;
  if (dest == this) return true;
  if (Empty()) {
    dest->FreeImage();
    dest->Changed();
    return true;
  }
  // The lock keeps SetSize's Changed from firing OnChange halfway through. A single Changed
  // follows once the pixels and all settings are in place.
  dest->ChangeLock = true;
  dest->UsePalette = UsePalette;
  dest->SetSize(width_, height_);
  // A single memcpy is enough, because the same width gives dest the same stride.
  if (!dest->Empty()) std::memcpy(dest->image_.bits(), image_.constBits(), static_cast<size_t>(imageSize_));
  dest->Transparent = Transparent;
  dest->Smooth = Smooth;
  dest->TransparentColor = TransparentColor;
  dest->PixelFormat = PixelFormat;
  dest->ColorTable = ColorTable;
  dest->ChangeLock = false;
  dest->Changed();
  return true;
}

void TKVBitmap::AssignTo(QImage& Dest) const {
  // SaveToBitmap toggles drawingIntoBitmap_, hence the const_cast.
  const_cast<TKVBitmap*>(this)->SaveToBitmap(Dest);
}

bool TKVBitmap::LoadFromStream(QIODevice& Stream) {
  // Qt reads 24-bit files as 32-bit images: the file's own header names the pixel format.
  const QByteArray head = Stream.peek(BmpHeadBytes);
  QImageReader reader(&Stream, "BMP");
  QImage bitmap = reader.read();
  if (bitmap.isNull()) return false;
  LoadFromBitmap(bitmap);
  if (const std::optional<TPixelFormat> declared = BmpPixelFormat(head)) PixelFormat = *declared;
  return true;
}

bool TKVBitmap::SaveToStream(QIODevice& Stream) {
  QImage bitmap;
  SaveToBitmap(bitmap);
  // Qt writes 1-, 4-, 8- and 24-bit files; it would turn the 15-, 16- and 32-bit ones into 24-bit.
  // A device or custom format is written as 24 bits, the depth of the pixel memory.
  switch (PixelFormat) {
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit:
    // These three formats go to WriteBmp, which keeps their depth.
    case TPixelFormat::pf32bit: return WriteBmp(Stream, bitmap, PixelFormat);
    default: break;
  }
  QImageWriter writer(&Stream, "BMP");
  return writer.write(bitmap);
}

}  // namespace dravik
