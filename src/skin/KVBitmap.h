// TKVBitmap: a picture held as 24-bit pixel memory (blue, green, red; rows top-down, padded to
// 4 bytes) with a canvas that paints straight into that memory, a 256-entry colour table for
// palette bitmaps, plain, transparent, stretched and tiled drawing, a stash, and pixel effects.
#pragma once

#include <QImage>
#include <QIODevice>
#include <QPainter>
#include <QPoint>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "skin/Colors.h"
#include "skin/Graphic.h"

namespace dravik {

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

class TKVBitmap : public TGraphic {
 public:
  TKVBitmap();
  ~TKVBitmap() override;
  TKVBitmap(const TKVBitmap&) = delete;
  TKVBitmap& operator=(const TKVBitmap&) = delete;

  // Image life.
  virtual void FreeImage();
  virtual void AttachImage();
  virtual void MakePalette();
  virtual void LoadFromBitmap(const QImage& Bitmap);
  virtual void LoadFromGraphic(TGraphic& Graphic);
  virtual void Clear();
  virtual void DropStash();
  virtual void SetSize(int NewWidth, int NewHeight);
  virtual void LoadFromBits(const uint8_t* Source, int ByteCount, QSize Size);
  virtual void SaveToBitmap(QImage& Bitmap);
  virtual void Resize(int NewWidth, int NewHeight);
  virtual void ScaleTo(int NewWidth, int NewHeight);
  virtual void StashImage();
  // Drawing.
  virtual void SmoothStretchDraw(QPainter& Canvas, const QRect& Rect);
  virtual void FastStretchDraw(QPainter& Canvas, const QRect& Rect);
  virtual void TileDraw(QPainter& Canvas, const QRect& Rect);
  virtual void DrawTransparent(QPainter& Canvas, const QRect& Rect);
  virtual void UnstashImage();
  // Pixel effects.
  virtual void Blur(int32_t Distance);
  virtual void Contrast(int32_t Amount);
  virtual void Emboss();
  virtual void Flip(bool Horizontal);
  virtual void BlurSteps(int32_t Count);
  virtual void Grayscale();
  virtual void Invert();
  virtual void Lighten(int32_t Amount);
  virtual void MaskByColor(uint32_t Key);
  virtual void AddColor(int32_t Red, int32_t Green, int32_t Blue);
  virtual void TintColor(int32_t Red, int32_t Green, int32_t Blue);
  virtual void Rotate(QPoint Center, double Angle);
  virtual void Saturation(int32_t Amount);
  virtual void Sharpen(int32_t Distance);
  virtual void Spray(int32_t Amount);
  virtual void Wave(bool Wrap, double XPeriod, double YPeriod, double Amplitude);

  // The graphic family.
  void Draw(QPainter& Canvas, const QRect& Rect) override;
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetWidth(int Value) override { Resize(Value, height_); }
  void SetHeight(int Value) override { Resize(width_, Value); }
  bool Empty() const override { return image_.isNull(); }
  bool Assign(const TGraphic* Source) override;
  // Takes a platform bitmap; a null or empty one empties this image.
  void Assign(const QImage* Source);
  bool AssignTo(TGraphic* Dest) const;
  void AssignTo(QImage& Dest) const;
  bool LoadFromStream(QIODevice& Stream);
  bool SaveToStream(QIODevice& Stream);

  // Pixel memory.
  uint8_t* Bits() { return Empty() ? nullptr : image_.bits(); }
  const uint8_t* Bits() const { return Empty() ? nullptr : image_.constBits(); }
  uint8_t* Row(int y) { return bits_ + static_cast<ptrdiff_t>(y) * stride_; }
  int Stride() const { return stride_; }
  int ImageSize() const { return imageSize_; }
  // The canvas bound to the pixel memory; null while the image is empty.
  QPainter* Canvas() { return canvas_.get(); }
  const QImage& Image() const { return image_; }

  bool Smooth = false;
  TColor TransparentColor = clNone;
  TColor FillColor = clNone;
  TPixelFormat PixelFormat = TPixelFormat::pf24bit;
  bool UsePalette = false;
  std::array<std::array<uint8_t, 4>, 256> ColorTable{};  // blue, green, red, reserved
  // The pseudo-random source of Spray: a uniform integer in 0 .. n - 1, 0 for n <= 0.
  std::function<int32_t(int32_t n)> Random;

 private:
  void MakeImage(int NewWidth, int NewHeight);
  // A per-channel table applied to every byte of every pixel.
  void ApplyTable(const std::array<uint8_t, 256>& table);
  void CopyRowsFrom(const std::vector<uint8_t>& pixels);
  uint32_t PixelAt(int x, int y) const;
  void BuildMask();

  QImage image_;  // Format_BGR888: 3 bytes per pixel, rows padded to 4 bytes
  std::unique_ptr<QPainter> canvas_;
  uint8_t* bits_ = nullptr;  // row y starts Stride x y bytes further
  int width_ = 0;
  int height_ = 0;
  int padding_ = 0;
  int stride_ = 0;
  int imageSize_ = 0;
  std::vector<bool> mask_;  // true where the image shows when drawn transparently
  bool hasMask_ = false;
  std::vector<uint8_t> stash_;
  QSize stashSize_;
  QVector<QRgb> palette_;
  bool drawingIntoBitmap_ = false;
};

}  // namespace dravik
