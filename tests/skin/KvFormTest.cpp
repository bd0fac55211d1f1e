// TkvForm: the zones, the system buttons, the frame rendered from its picture, minimum sizes,
// sizing without a window manager, the grey look while the application is inactive, and a
// screenshot for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>

#include "skin/KvForm.h"

namespace dravik {
namespace {

// HitZoneAt is asked for the zone under each point of a 400x300 form. (100,10) gives the title
// band's 9, yet (10,10) gives 1 while sizeable, so the corner wins. At x 100 the band reaches y 24
// but not 25. Without sizing, edge points fall back to 9 or 0. A maximised form gives 0 even at a
// corner.
TEST(KvForm, ZonesCornersBeatStripsAndMaximisedHasNone) {
  const QSize size(400, 300);
  struct Case {
    QPoint point;
    bool sizeable;
    int zone;
  } cases[] = {
      {{10, 10}, true, 1},   {{395, 10}, true, 2},  {{10, 295}, true, 3}, {{400, 300}, true, 4},
      {{2, 100}, true, 5},   {{398, 100}, true, 6}, {{100, 2}, true, 7},  {{100, 298}, true, 8},
      {{100, 10}, true, 9},  {{100, 24}, true, 9},  {{100, 25}, true, 0}, {{10, 10}, false, 9},
      {{2, 100}, false, 0},  {{0, 0}, false, 9},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HitZoneAt(c.point, size, c.sizeable, false), c.zone) << c.point.x() << "," << c.point.y();
  EXPECT_EQ(HitZoneAt({10, 10}, size, true, true), 0) << "maximised";
}

// The close button's left edge is 493-22 = 471 and it is 15 wide. Button 2 stands at 454, 17 px
// further left. Button 1 is hidden.
TEST(KvForm, SystemButtonsStandFromTheRightOverHiddenOnes) {
  QWidget form;
  form.resize(493, 309);
  form.setWindowTitle("Dravik");
  TkvForm bar(&form, biSystemMenu | biMinimize);
  bar.Loaded();
  // Loaded spreads the bar over the whole owner form and makes the owner frameless.
  EXPECT_EQ(bar.geometry(), form.rect());
  EXPECT_EQ(bar.SysButton(0)->x(), 493 - 22);
  EXPECT_TRUE(bar.SysButton(1)->isHidden());
  EXPECT_EQ(bar.SysButton(2)->x(), 493 - 39);
  EXPECT_EQ(bar.SysButton(0)->y(), 7);
  EXPECT_EQ(bar.SysButton(0)->size(), QSize(15, 15));
  EXPECT_EQ(bar.SysButton(0)->toolTip(), QString::fromUtf8("关闭"));
  EXPECT_EQ(bar.Caption(), "Dravik");
  EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);

  std::vector<QObject*> clicked;
  // The clicked button arrives as sender. The hidden button's click must not reach the handler, so
  // exactly one entry is expected.
  bar.OnClickSysBtn = [&clicked](QObject* sender) { clicked.push_back(sender); };
  bar.SysButton(0)->click();
  bar.SysButton(1)->click();  // hidden: nothing
  EXPECT_EQ(clicked, std::vector<QObject*>{bar.SysButton(0)});
}

TEST(KvForm, TheBuiltInPictureSetsMinimumSizesAndTheFrame) {
  QWidget form;
  form.resize(300, 200);
  form.setWindowTitle("Caption");
  TkvForm bar(&form);
  bar.Loaded();
  EXPECT_EQ(bar.Picture().Width(), 250);
  EXPECT_EQ(bar.Picture().Height(), 100);
  EXPECT_GE(form.minimumHeight(), 100);
  EXPECT_GE(form.minimumWidth(), 225 + 1) << "caption width + 250 - 25";
  // The back buffer takes the form's 300x200 size, not the 250x100 picture's.
  const QImage& back = bar.BackBuffer().Image();
  ASSERT_EQ(back.size(), QSize(300, 200));
  // The corners come from the picture's corners; the body from its middle.
  EXPECT_EQ(back.pixel(0, 0), bar.Picture().Image().pixel(0, 0));
  EXPECT_EQ(back.pixel(299, 199), bar.Picture().Image().pixel(249, 99));
  EXPECT_EQ(back.pixel(150, 120), bar.Picture().Image().pixel(125, 50));
}

TEST(KvForm, TurnsGreyWhileTheApplicationIsInactive) {
  QWidget form;
  form.resize(400, 150);
  TkvForm bar(&form);
  bar.Loaded();
  bar.ApplicationActivated(true);
  // Reads a title-band pixel while the application is active. Unequal red and blue show it is
  // coloured, which the grey check below depends on.
  const QRgb blue = bar.BackBuffer().Image().pixel(200, 15);
  ASSERT_NE(qRed(blue), qBlue(blue)) << "the blue field of the title band";
  // The bar follows applicationStateChanged itself. After Inactive the same pixel has three equal
  // channels, and after Active it returns to exactly the saved colour.
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  const QRgb grey = bar.BackBuffer().Image().pixel(200, 15);
  EXPECT_EQ(qRed(grey), qGreen(grey));
  EXPECT_EQ(qGreen(grey), qBlue(grey));
  EXPECT_FALSE(bar.AppActive());
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(bar.BackBuffer().Image().pixel(200, 15), blue);
}

TEST(KvForm, SizingByFollowingTheMouseKeepsTheOppositeEdges) {
  struct Case {
    QPoint grip;
    QPoint drag;
    int zone;
    QSize size;  // {} for the form's minimum size
  } cases[] = {
      {{1, 150}, {1000, 0}, 5, {-1, 300}},   // the left edge pushed past the right one
      {{200, 1}, {0, 1000}, 7, {400, -1}},   // the top edge pushed past the bottom one
      {{10, 10}, {1000, 1000}, 1, {}},       // the top-left corner
      {{1, 150}, {-50, 0}, 5, {450, 300}},   // growing to the left
  };
  // Each case builds a fresh 400x300 form at (100,100). It hovers the grip so the zone is set,
  // then sends press, drag and release straight to the bar, with no window manager involved.
  for (const Case& c : cases) {
    QWidget form;
    form.setGeometry(100, 100, 400, 300);
    TkvForm bar(&form);
    bar.SetSizeable(true);
    bar.Loaded();
    form.show();
    QApplication::processEvents();
    const QRect before = form.geometry();
    const QPoint globalGrip = bar.mapToGlobal(c.grip);
    auto send = [&bar](QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons) {
      QMouseEvent event(type, QPointF(bar.mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
      QApplication::sendEvent(&bar, &event);
    };
    send(QEvent::MouseMove, globalGrip, Qt::NoButton, Qt::NoButton);
    ASSERT_EQ(bar.HitZone(), c.zone);
    send(QEvent::MouseButtonPress, globalGrip, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, globalGrip + c.drag, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, globalGrip + c.drag, Qt::LeftButton, Qt::NoButton);
    const QRect after = form.geometry();
    // A negative width or height means the form's minimum, and a default QSize is -1 by -1, so {}
    // means both minimums. Dragging the left edge 1000 right would leave 400-1000, so the width
    // stops at minimumWidth. Dragging it 50 left gives 400+50 = 450.
    const QSize expected(c.size.width() < 0 ? form.minimumWidth() : c.size.width(),
                         c.size.height() < 0 ? form.minimumHeight() : c.size.height());
    EXPECT_EQ(after.size(), expected) << c.zone << " " << c.drag.x();
    // In every case the bottom-right corner stays where it was, so only the gripped edges move.
    EXPECT_EQ(after.bottomRight(), before.bottomRight()) << c.zone << " " << c.drag.x();
  }
}

TEST(KvForm, SizeableAddsTheDragHandleAndAScreenshotIsWritten) {
  QWidget form;
  form.resize(360, 160);
  form.setWindowTitle(QString::fromUtf8("软盘镜像工具"));
  TkvForm bar(&form);
  bar.SetSizeable(true);
  bar.Loaded();
  form.show();
  QApplication::processEvents();
  const QImage shot = form.grab().toImage();
  // Writes the shot into the folder named by DRAVIK_SCREENSHOTS for a person to inspect. A failed
  // save fails the test.
  QDir().mkpath(DRAVIK_SCREENSHOTS);
  EXPECT_TRUE(shot.save(QString(DRAVIK_SCREENSHOTS) + "/kvform.png"));
  // The drag handle's light dots in the bottom-right corner.
  bool handle = false;
  // Scans x 340..352 and y 142..153 for a pure white pixel. This is a 13x12 box ending 7 px left
  // of the bottom-right corner and 6 px above it, the size of the drag-handle glyph.
  for (int y = 160 - 18; y < 160 - 6; ++y)
    for (int x = 360 - 20; x < 360 - 7; ++x) handle = handle || shot.pixel(x, y) == qRgb(255, 255, 255);
  EXPECT_TRUE(handle);
}

}  // namespace
}  // namespace dravik
