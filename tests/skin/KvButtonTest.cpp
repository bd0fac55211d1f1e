// TkvButton and TkvLabel: the painted looks (face, raised or pressed frame, outline, emboss),
// setters that compare first, the active button, and the pointer events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QImage>
#include <QThread>

#include "skin/KvButton.h"
#include "skin/KvLabel.h"

namespace dravik {
namespace {

// A button that counts its paints.
class TCountingButton : public TkvButton {
 public:
  using TkvButton::TkvButton;
  int paints = 0;

 protected:
  // Counts the paint first and then paints as usual, so the look is unchanged.
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    TkvButton::paintEvent(event);
  }
};

QImage Look(QWidget& w) { return w.grab().toImage(); }

TEST(KvButton, PaintsFaceAndRaisedFrame) {
  TkvButton b;
  EXPECT_EQ(b.size(), QSize(75, 25));
  EXPECT_EQ(b.Color(), 0xDFDFDFu);
  const QImage look = Look(b);
  // Two frames: the outer one is white at the top left and black at the bottom right; the inner
  // one is 128 grey at the bottom right and the face colour at the top left.
  EXPECT_EQ(look.pixel(0, 0), qRgb(255, 255, 255)) << "highlight outside, top left";
  EXPECT_EQ(look.pixel(74, 24), qRgb(0, 0, 0)) << "dark shadow outside, bottom right";
  EXPECT_EQ(look.pixel(73, 23), qRgb(128, 128, 128)) << "shadow inside";
  EXPECT_EQ(look.pixel(1, 1), qRgb(223, 223, 223)) << "light inside";
  EXPECT_EQ(look.pixel(5, 5), qRgb(223, 223, 223)) << "the face";
  b.SetColor(Rgb(200, 100, 50));
  EXPECT_EQ(Look(b).pixel(5, 5), qRgb(200, 100, 50));
}

TEST(KvButton, PressedShowsAFlatShadowBorderAndTheCaptionStays) {
  TkvButton b;
  b.setText("MMMM");
  const QImage released = Look(b);
  b.setDown(true);
  const QImage pressed = Look(b);
  // Pressed, both corners of the outer ring are 128 grey, a flat shadow border with no raised
  // highlight.
  EXPECT_EQ(pressed.pixel(0, 0), qRgb(128, 128, 128));
  EXPECT_EQ(pressed.pixel(74, 24), qRgb(128, 128, 128));
  EXPECT_EQ(pressed.pixel(1, 1), qRgb(223, 223, 223));
  // The caption is in the same place: the inside of both looks is the same.
  EXPECT_EQ(pressed.copy(3, 3, 69, 19), released.copy(3, 3, 69, 19));
}

TEST(KvButton, ADisabledCaptionIsEmbossed) {
  TkvButton b;
  b.setText("WWWW");
  b.setEnabled(false);
  const QImage look = Look(b);
  bool highlight = false, shadow = false;
  for (int y = 3; y < 22; ++y)
    for (int x = 3; x < 72; ++x) {
      highlight = highlight || look.pixel(x, y) == qRgb(255, 255, 255);
      shadow = shadow || look.pixel(x, y) == qRgb(128, 128, 128);
    }
  // Both highlight white and shadow grey in the inside mean the caption is drawn twice, offset
  // from each other.
  EXPECT_TRUE(highlight && shadow) << "the caption once in highlight and once in shadow";
}

TEST(KvButton, TheActiveButtonHasAnOutlineAndTheFocusedOneAFocusRectangle) {
  QWidget window;
  auto* first = new TkvButton(&window);
  auto* second = new TkvButton(&window);
  second->move(0, 30);
  window.show();
  // Without a window manager (Xvfb) a window is active only once asked to be.
  window.activateWindow();
  // Waits at most 100 x 10 ms for the window to become active before focus is tested.
  for (int i = 0; i < 100 && !window.isActiveWindow(); ++i) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
  first->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(first->IsActive());
  EXPECT_FALSE(second->IsActive());
  const QImage focused = Look(*first);
  EXPECT_EQ(focused.pixel(0, 0), qRgb(0, 0, 0)) << "window-frame outline";
  EXPECT_EQ(focused.pixel(1, 1), qRgb(255, 255, 255)) << "the frame moves in by one";
  int dots = 0;
  // The focus dots are 32 grey, which is what inverting the 223 face gives: 255 - 223 = 32.
  for (int x = 4; x <= 70; ++x) dots += focused.pixel(x, 4) == qRgb(32, 32, 32);
  EXPECT_GT(dots, 10) << "the dotted focus rectangle inverts the face";
  second->setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(first->IsActive());
  EXPECT_TRUE(second->IsActive());
  // Becoming the default button does not make first active while second has the focus.
  first->setDefault(true);
  QApplication::processEvents();
  EXPECT_FALSE(first->IsActive()) << "another button has the focus";
}

TEST(KvButton, SettersCompareFirst) {
  TCountingButton b;
  b.show();
  // A real X server exposes the window a round trip later, and only an exposed window repaints
  // at once: wait for its first paint (bounded) before counting.
  for (int i = 0; i < 500 && b.paints == 0; ++i) {
    QApplication::processEvents();
    QThread::msleep(2);
  }
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const int paints = b.paints;
  b.SetColor(b.Color());
  // Passing the current values must not cause a paint.
  b.SetButtonStyle(b.IsActive());
  QApplication::processEvents();
  EXPECT_EQ(b.paints, paints);
  b.SetButtonStyle(!b.IsActive());
  // A changed style repaints without a further event round, so the repaint is done straight away
  // rather than queued.
  EXPECT_EQ(b.paints, paints + 1) << "repainted at once";
}

TEST(KvButtonAndLabel, RaiseEnterAndLeave) {
  TkvButton button;
  TkvLabel label;
  std::vector<std::string> events;
  button.OnMouseEnter = [&events](QObject*) { events.push_back("button enter"); };
  button.OnMouseLeave = [&events](QObject*) { events.push_back("button leave"); };
  label.OnMouseEnter = [&events](QObject*) { events.push_back("label enter"); };
  label.OnMouseLeave = [&events](QObject*) { events.push_back("label leave"); };
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QEvent leave(QEvent::Leave);
  // The same enter and leave events are sent to both widgets, and each raises its own handler in
  // order.
  QApplication::sendEvent(&button, &enter);
  QApplication::sendEvent(&button, &leave);
  QApplication::sendEvent(&label, &enter);
  QApplication::sendEvent(&label, &leave);
  EXPECT_EQ(events, (std::vector<std::string>{"button enter", "button leave", "label enter", "label leave"}));
  TkvLabel plain;
  QApplication::sendEvent(&plain, &enter);  // no handlers: nothing happens
}

TEST(SkinFont, ASimplifiedChineseFontIsInstalled) {
  bool found = false;
  // Any non-empty family that supports Simplified Chinese is enough.
  for (const QString& family : QFontDatabase::families(QFontDatabase::SimplifiedChinese)) found = found || !family.isEmpty();
  EXPECT_TRUE(found) << "install fonts-wqy-zenhei, or Chinese captions draw as boxes";
}

}  // namespace
}  // namespace dravik
