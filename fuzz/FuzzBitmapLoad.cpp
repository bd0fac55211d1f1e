// Fuzz target: any bytes as a BMP file read by the skin's bitmap, saved again in the pixel format
// its header declared, and that file read back.
#include <QBuffer>
#include <QImageReader>
#include <cstdint>
#include <cstdlib>

#include "skin/KVBitmap.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A header may declare any size with a few bytes behind it; a few megabytes reach every path.
  QImageReader::setAllocationLimit(16);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
