// BMP files beyond Qt's own handler: the pixel format a file declares in whichever header it has,
// and writing the 15-, 16- and 32-bit files that Qt's writer turns into 24-bit ones.
#include "skin/BmpFile.h"

#include <cstdint>
#include <limits>

namespace dravik {

namespace {
constexpr int FileHeaderBytes = 14;
constexpr uint32_t CoreHeaderBytes = 12;  // the OS/2 header: 16-bit sizes, no compression
constexpr uint32_t InfoHeaderBytes = 40;
constexpr uint32_t BiRgb = 0;
constexpr uint32_t BiBitfields = 3;

uint32_t Le(const QByteArray& bytes, int at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

void PutLe(QByteArray& bytes, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void StoreLe(char* at, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
}  // namespace

std::optional<TPixelFormat> BmpPixelFormat(const QByteArray& Head) {
  if (Head.size() < FileHeaderBytes + 4 || !Head.startsWith("BM")) return std::nullopt;
  const uint32_t headerBytes = Le(Head, FileHeaderBytes, 4);
  uint32_t bits = 0;
  uint32_t compression = BiRgb;
  if (headerBytes == CoreHeaderBytes) {
    if (Head.size() < FileHeaderBytes + 12) return std::nullopt;
    bits = Le(Head, FileHeaderBytes + 10, 2);
  } else if (headerBytes >= 20) {
    if (Head.size() < FileHeaderBytes + 20) return std::nullopt;
    bits = Le(Head, FileHeaderBytes + 14, 2);
    compression = Le(Head, FileHeaderBytes + 16, 4);
  } else {
    return std::nullopt;
  }
  switch (bits) {
    case 1: return TPixelFormat::pf1bit;
    case 4: return TPixelFormat::pf4bit;
    case 8: return TPixelFormat::pf8bit;
    case 16: {
      // Without colour masks 16 bits are 5-5-5; the masks follow the 40-byte header, or are its
      // continuation in the longer ones.
      const int greenMask = FileHeaderBytes + static_cast<int>(InfoHeaderBytes) + 4;
      const bool sixGreen = compression == BiBitfields && Head.size() >= greenMask + 4 && Le(Head, greenMask, 4) == 0x07E0;
      return sixGreen ? TPixelFormat::pf16bit : TPixelFormat::pf15bit;
    }
    case 24: return TPixelFormat::pf24bit;
    case 32: return TPixelFormat::pf32bit;
    default: return std::nullopt;
  }
}

bool WriteBmp(QIODevice& Stream, const QImage& Image, TPixelFormat Format) {
  int bits = 16;
  QImage::Format qtFormat = QImage::Format_RGB555;
  switch (Format) {
    case TPixelFormat::pf15bit: break;
    case TPixelFormat::pf16bit: qtFormat = QImage::Format_RGB16; break;
    case TPixelFormat::pf32bit: bits = 32, qtFormat = QImage::Format_RGB32; break;
    default: return false;
  }
  if (Image.isNull()) return false;
  const QImage image = Image.convertToFormat(qtFormat);
  if (image.isNull()) return false;
  const bool masks = Format == TPixelFormat::pf16bit;
  const int64_t width = image.width();
  const int64_t height = image.height();
  const int64_t rowBytes = (width * bits + 31) / 32 * 4;
  const int64_t offset = FileHeaderBytes + InfoHeaderBytes + (masks ? 12 : 0);
  const int64_t fileBytes = offset + rowBytes * height;
  if (fileBytes > std::numeric_limits<uint32_t>::max() || width > std::numeric_limits<int32_t>::max()) return false;

  QByteArray head("BM");
  PutLe(head, static_cast<uint32_t>(fileBytes), 4);
  PutLe(head, 0, 4);  // reserved
  PutLe(head, static_cast<uint32_t>(offset), 4);
  PutLe(head, InfoHeaderBytes, 4);
  PutLe(head, static_cast<uint32_t>(width), 4);
  PutLe(head, static_cast<uint32_t>(height), 4);  // positive: the bottom row comes first
  PutLe(head, 1, 2);                              // planes
  PutLe(head, static_cast<uint32_t>(bits), 2);
  PutLe(head, masks ? BiBitfields : BiRgb, 4);
  PutLe(head, static_cast<uint32_t>(rowBytes * height), 4);
  PutLe(head, static_cast<uint32_t>(image.dotsPerMeterX()), 4);
  PutLe(head, static_cast<uint32_t>(image.dotsPerMeterY()), 4);
  PutLe(head, 0, 4);  // colours used: none, there is no colour table
  PutLe(head, 0, 4);  // important colours: all
  if (masks) {
    PutLe(head, 0xF800, 4);
    PutLe(head, 0x07E0, 4);
    PutLe(head, 0x001F, 4);
  }
  if (Stream.write(head) != head.size()) return false;

  // One row buffer for the whole file; the padding at its end stays zero.
  QByteArray row(static_cast<qsizetype>(rowBytes), '\0');
  char* out = row.data();
  for (int64_t y = height - 1; y >= 0; --y) {
    const uchar* line = image.constScanLine(static_cast<int>(y));
    for (int64_t x = 0; x < width; ++x) {
      if (bits == 32) {
        const QRgb pixel = reinterpret_cast<const QRgb*>(line)[x];
        StoreLe(out + 4 * x, pixel & 0xFFFFFF, 4);  // blue, green, red and a zero byte
      } else {
        StoreLe(out + 2 * x, reinterpret_cast<const quint16*>(line)[x], 2);
      }
    }
    if (Stream.write(row) != row.size()) return false;
  }
  return true;
}

}  // namespace dravik
