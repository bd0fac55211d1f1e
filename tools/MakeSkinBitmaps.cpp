// Draws the skin's bitmaps - the dialog frame, the caption-bar glyphs, the drag handle, the four
// dialog icons, the about button and the program icon - into the folder given, as BMP files.
// Their pixels are this project's own; the build compiles the files into the program.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

constexpr QRgb Key = qRgb(255, 0, 255);  // the colour a glyph leaves out when drawn transparently

// Every bitmap starts as a 32-bit canvas. The default fill is Key, so pixels no drawing touches
// stay transparent when drawn that way. Frame passes its own grey instead.
QImage Canvas(int w, int h, QRgb fill = Key) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(fill);
  return image;
}

// The 16 colours of the classic palette, for the icons.
QVector<QRgb> SixteenColours() {
  // Key is one of the entries, so a Key background maps exactly onto it when converting.
  return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0), qRgb(0, 0, 128),   qRgb(128, 0, 128),
          qRgb(0, 128, 128),   qRgb(192, 192, 192), qRgb(128, 128, 128), qRgb(255, 0, 0), qRgb(0, 255, 0),   qRgb(255, 255, 0),
          qRgb(0, 0, 255),     Key,               qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// Writes folder/name.bmp and names the file on stderr when that fails. The result lets main carry
// on with the other files and still report failure.
bool Save(const QImage& image, const QString& folder, const QString& name) {
  const bool ok = image.save(folder + "/" + name + ".bmp", "BMP");
  if (!ok) std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
  return ok;
}

// Builds a 250x100 picture: a grey body, a 30-px metallic title band holding a blue rounded field
// from x 60.5 to 189.5, a separator on row 30 and a 2-px dark blue border.
QImage Frame() {
  QImage image = Canvas(250, 100, qRgb(212, 208, 200));
  QPainter p(&image);
  QLinearGradient metal(0, 0, 0, 30);
  metal.setColorAt(0, qRgb(236, 238, 242));
  metal.setColorAt(0.45, qRgb(190, 196, 206));
  metal.setColorAt(0.5, qRgb(168, 176, 188));
  metal.setColorAt(1, qRgb(214, 218, 226));
  p.fillRect(0, 0, 250, 30, metal);
  // Smoothing is switched on only for the rounded field, and off again before the straight lines
  // are drawn.
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient blue(0, 4, 0, 26);
  blue.setColorAt(0, qRgb(96, 140, 220));
  blue.setColorAt(1, qRgb(24, 64, 160));
  p.setBrush(blue);
  p.setPen(QPen(QColor(16, 40, 112), 1));
  p.drawRoundedRect(QRectF(60.5, 4.5, 129, 21), 10, 10);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QColor(160, 164, 172));
  p.drawLine(2, 30, 247, 30);
  p.setPen(QPen(QColor(0, 0, 112), 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(1, 1, 248, 98);
  p.end();
  QVector<QRgb> palette;
  // No colour table is given here, so Qt picks the 8-bit palette itself, with threshold rather
  // than diffusion dither.
  return image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
}

QImage Glyph(int w, int h, const std::function<void(QPainter&)>& draw) {
  QImage image = Canvas(w, h);
  QPainter p(&image);
  p.setPen(QColor(0, 0, 0));
  draw(p);
  p.end();
  // Black pen marks on the Key background are mapped to the sixteen-colour table.
  return image.convertToFormat(QImage::Format_Indexed8, SixteenColours());
}

QImage Icon(const std::function<void(QPainter&)>& draw, int size = 32) {
  QImage image = Canvas(size, size);
  QPainter p(&image);
  // With antialiasing off, shape edges do not blend with the Key background into colours that are
  // not in the table.
  p.setRenderHint(QPainter::Antialiasing, false);
  draw(p);
  p.end();
  return image.convertToFormat(QImage::Format_Indexed8, SixteenColours(), Qt::ThresholdDither);
}

}  // namespace

int main(int argc, char** argv) {
  // A wrong argument count exits with 2, before any file is written.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_skin_bitmaps FOLDER\n");
    return 2;
  }
  // Set before QGuiApplication is built so the tool runs without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  // ok is combined with &=, so every file is still attempted after a failure.
  bool ok = Save(Frame(), folder, "BKMESSAGEBOX");
  ok &= Save(Glyph(10, 9, [](QPainter& p) {
               // Two parallel pairs of diagonals give an X two pixels thick.
               p.drawLine(1, 0, 8, 7), p.drawLine(2, 0, 9, 7), p.drawLine(1, 7, 8, 0), p.drawLine(2, 7, 9, 0);
             }), folder, "dlgClose");
  ok &= Save(Glyph(11, 11, [](QPainter& p) { p.drawRect(0, 0, 10, 10), p.drawLine(0, 1, 10, 1); }), folder, "dlgMax");
  ok &= Save(Glyph(10, 11, [](QPainter& p) {
               p.drawRect(3, 0, 6, 5), p.drawLine(3, 1, 9, 1);
               // Filling the back rectangle's lower-left part with Key clears it before the front
               // rectangle is drawn, so the two look stacked.
               p.fillRect(0, 4, 7, 7, QColor(255, 0, 255));
               p.drawRect(0, 4, 6, 6), p.drawLine(0, 5, 6, 5);
             }), folder, "dlgRestore");
  ok &= Save(Glyph(9, 9, [](QPainter& p) { p.fillRect(1, 6, 7, 2, QColor(0, 0, 0)); }), folder, "dlgMin");
  ok &= Save(Glyph(13, 12, [](QPainter& p) {
               for (int d = 0; d < 3; ++d)
                 for (int i = 0; i <= d; ++i) {
                   // Diagonal d holds d+1 dots running from (10-4d, 9) up to (10, 9-4d); d=1 gives
                   // (6,9) and (10,5). Each white dot gets a grey copy one pixel down and right,
                   // leaving white only in its top-left pixel, which the form test looks for.
                   const int x = 10 - 4 * d + 4 * i, y = 9 - 4 * i;
                   p.fillRect(x, y, 2, 2, QColor(255, 255, 255));
                   p.fillRect(x + 1, y + 1, 2, 2, QColor(128, 128, 128));
                 }
             }), folder, "dlgDragHnd");
  ok &= Save(Icon([](QPainter& p) {
               p.setBrush(QColor(255, 0, 0)), p.setPen(QColor(128, 0, 0)), p.drawEllipse(1, 1, 29, 29);
               p.setPen(QPen(QColor(255, 255, 255), 4)), p.drawLine(10, 10, 21, 21), p.drawLine(21, 10, 10, 21);
             }), folder, "iconStop");
  ok &= Save(Icon([](QPainter& p) {
               p.setBrush(QColor(255, 255, 255)), p.setPen(QColor(0, 0, 0)), p.drawEllipse(2, 1, 27, 24);
               p.drawLine(9, 23, 6, 30), p.drawLine(6, 30, 14, 25);
               // Angles are in sixteenths of a degree: the arc starts at 180 degrees and sweeps
               // 270 clockwise, above the stem drawn next.
               p.setPen(QPen(QColor(0, 0, 255), 3)), p.drawArc(11, 5, 10, 9, 180 * 16, -270 * 16);
               p.drawLine(16, 14, 16, 16), p.drawPoint(16, 20);
             }), folder, "iconQuestion");
  ok &= Save(Icon([](QPainter& p) {
               p.setBrush(QColor(255, 255, 0)), p.setPen(QColor(0, 0, 0));
               const QPoint triangle[] = {{16, 1}, {30, 29}, {2, 29}};
               p.drawPolygon(triangle, 3);
               p.setPen(QPen(QColor(0, 0, 0), 3)), p.drawLine(16, 10, 16, 20), p.drawPoint(16, 25);
             }), folder, "iconExclamation");
  ok &= Save(Icon([](QPainter& p) {
               p.setBrush(QColor(255, 255, 255)), p.setPen(QColor(0, 0, 128)), p.drawEllipse(2, 1, 27, 27);
               p.setPen(QPen(QColor(0, 0, 255), 4)), p.drawPoint(16, 8), p.drawLine(16, 13, 16, 22);
             }), folder, "iconInformation");
  ok &= Save(Icon([](QPainter& p) {
               p.setPen(QColor(0, 0, 0)), p.setBrush(QColor(0, 0, 128)), p.drawRect(2, 2, 15, 15);
               p.setBrush(QColor(192, 192, 192)), p.drawRect(5, 2, 9, 5);
               p.setBrush(QColor(255, 255, 255)), p.drawRect(4, 10, 11, 7);
             }, 20), folder, "aboutButton");
  ok &= Save(Icon([](QPainter& p) {
               p.setPen(QColor(0, 0, 0)), p.setBrush(QColor(0, 0, 128)), p.drawRect(2, 2, 27, 27);
               p.setBrush(QColor(192, 192, 192)), p.drawRect(8, 2, 15, 9), p.fillRect(18, 4, 3, 5, QColor(0, 0, 128));
               p.setBrush(QColor(255, 255, 255)), p.drawRect(6, 16, 19, 13);
               p.setPen(QColor(128, 128, 128)), p.drawLine(9, 20, 22, 20), p.drawLine(9, 24, 22, 24);
             }), folder, "floppy");
  // Exits with 0 only if every bitmap was written, and with 1 otherwise.
  return ok ? 0 : 1;
}
