// Fuzz target: any bytes as a BMP file read by the skin's bitmap, saved again in the pixel format
// its header declared, and that file read back.
#include <QBuffer>
#include <QImageReader>
#include <cstdint>
#include <cstdlib>

#include "skin/KVBitmap.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A header may declare any size with a few bytes behind it: Qt stops at a megabyte of pixels.
  QImageReader::setAllocationLimit(1);
  return 0;
}

namespace {
// Every path of the reader and of the pixel formats is reached by small pictures, while the pages
// of a large one cost many runs each: inputs whose header asks for more pixels than this are left
// out, as inputs longer than -max_len are.
constexpr int64_t MaxPixels = 32 * 1024;

int64_t DeclaredPixels(const uint8_t* data, size_t size) {
  auto le = [&](size_t at, int bytes) {
    int64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | data[at + static_cast<size_t>(i)];
    return value;
  };
  if (size < 26) return 0;
  // The old header of 12 bytes has 16-bit sides; the others signed 32-bit ones, which a reader
  // may take by their size whatever the sign.
  if (le(14, 4) == 12) return le(18, 2) * le(20, 2);
  return std::abs(int64_t{static_cast<int32_t>(le(18, 4))}) * std::abs(int64_t{static_cast<int32_t>(le(22, 4))});
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (DeclaredPixels(data, size) > MaxPixels) return 0;
  QBuffer file;
  file.setData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  file.open(QIODevice::ReadOnly);
  dravik::TKVBitmap bitmap;
  if (!bitmap.LoadFromStream(file)) return 0;
  if (bitmap.Empty() || bitmap.ImageSize() != bitmap.Stride() * bitmap.Height()) std::abort();

  QBuffer saved;
  saved.open(QIODevice::ReadWrite);
  if (!bitmap.SaveToStream(saved)) std::abort();
  saved.seek(0);
  dravik::TKVBitmap again;
  // What was saved is a file of the same size and pixel format.
  if (!again.LoadFromStream(saved) || again.Width() != bitmap.Width() || again.Height() != bitmap.Height() ||
      again.PixelFormat != bitmap.PixelFormat)
    std::abort();
  return 0;
}
