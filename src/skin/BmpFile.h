// BMP files beyond Qt's own handler: the pixel format a file declares in whichever header it has,
// and writing the 15-, 16- and 32-bit files that Qt's writer turns into 24-bit ones.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <optional>

#include "skin/KVBitmap.h"

namespace dravik {

// The bytes at the start of a BMP file that its pixel format is read from: the file header, the
// 40-byte information header, and the red and green colour masks after it.
constexpr qint64 BmpHeadBytes = 62;

// The pixel format the file beginning with Head declares: its bit count, and for 16 bits whether
// green has 5 bits (15-bit) or 6 (16-bit); nothing when Head is no BMP header or the count none of ours.
std::optional<TPixelFormat> BmpPixelFormat(const QByteArray& Head);

// Writes Image as a BMP file of Format (pf15bit: 5-5-5, pf16bit: 5-6-5 with colour masks, pf32bit),
// rows bottom-up; false for any other format, a null image, a file beyond 4 GiB or a failed write.
bool WriteBmp(QIODevice& Stream, const QImage& Image, TPixelFormat Format);

}  // namespace dravik
