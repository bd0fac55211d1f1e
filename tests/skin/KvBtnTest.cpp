// TkvBtn and its settings: offset texts, shades, bevels per border style and mouse state, the
// picture following the mouse, AutoCheck, centred pictures and the pointer rules.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>

#include "skin/KvBtn.h"

namespace dravik {
namespace {

TEST(ParseRectText, AcceptsTheFourValuesInParentheses) {
  struct Case {
    std::string text;
    bool ok;
    TOffsetRect rect;
  } cases[] = {
      {"(0,0,0,0)", true, {0, 0, 0, 0}},
      {"  ( 1 , 2 ,3, 4 )  ", true, {1, 2, 3, 4}},
      {"\t(1,2,3,4)\r\n", true, {1, 2, 3, 4}},
      {"(1,2,3,4)xyz", true, {1, 2, 3, 4}},
      {"(-,0,0,0)", true, {0, 0, 0, 0}},
      {"(0-5,0,0,0)", true, {-5, 0, 0, 0}},
      {"(--7,-8,0,-2)", true, {-7, -8, 0, -2}},
      {"1,2,3,4", false, {}},
      {"(1,2,3)", false, {}},
      {"(1;2;3;4)", false, {}},
      {"(5-,0,0,0)", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    // Every field starts at 9, so a parse that succeeds must overwrite all four.
    TOffsetRect rect{9, 9, 9, 9};
    EXPECT_EQ(ParseRectText(c.text, rect), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(rect, c.rect) << c.text;
    }
  }
  // RectText writes the four values without spaces, in the same form the parser accepts.
  EXPECT_EQ(RectText({-1, 2, 3, 4}), "(-1,2,3,4)");
  EXPECT_EQ(RectText({0, 0, -2, -2}), "(0,0,-2,-2)");
}

TEST(ShadeColor, LightensWithSpillAndDarkensByHalf) {
  struct Case {
    TColor in;
    int p;
    TColor out;
  } cases[] = {
      {Rgb(223, 223, 223), 50, Rgb(255, 255, 255)}, {Rgb(223, 223, 223), -50, Rgb(112, 112, 112)},
      {Rgb(200, 100, 50), 50, Rgb(255, 195, 120)},  {Rgb(250, 10, 250), 50, Rgb(255, 135, 255)},
      {Rgb(255, 255, 255), -50, Rgb(128, 128, 128)},
  };
  for (const Case& c : cases) EXPECT_EQ(ShadeColor(c.in, c.p), c.out) << std::hex << c.in << " " << c.p;
}

class KvBtnTest : public ::testing::Test {
 protected:
  void Enter(TkvBtn& b) {
    // sendEvent delivers at once, so each check can follow directly after the event it tests.
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&b, &e);
  }
  void Leave(TkvBtn& b) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(&b, &e);
  }
  void Mouse(TkvBtn& b, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent e(type, QPointF(at), QPointF(at), QPointF(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(&b, &e);
  }
  QImage Look(TkvBtn& b) {
    QWidget parent;
    parent.setAutoFillBackground(true);
    // A filled parent gives the grab a background; the button is detached again before the parent
    // goes out of scope, because the parent would otherwise destroy a child that lives on the
    // stack.
    b.setParent(&parent);
    const QImage image = b.grab().toImage();
    b.setParent(nullptr);
    return image;
  }
};

TEST_F(KvBtnTest, StartsAsTheClassSays) {
  TkvBtn b;
  EXPECT_EQ(b.size(), QSize(75, 25));
  // 0xDFDFDF is 223 in each channel, the face colour the pixel tests look for.
  EXPECT_EQ(b.Color(), 0xDFDFDFu);
  EXPECT_EQ(b.BorderStyle(), cbsSingle);
  EXPECT_EQ(b.BorderLook(), 2);
  EXPECT_EQ(b.PictureIndex(), -1);
  EXPECT_EQ(b.CheckBoxSize(), 13);
  EXPECT_EQ(b.Alignment(), taCenter);
  EXPECT_EQ(b.PictureOpt().MouseDownPictureIndex(), -1);
}

TEST_F(KvBtnTest, TheBevelFollowsTheMousePerBorderStyle) {
  struct Case {
    TkvBorderStyle style;
    uint8_t outside, over, pressed;
  } cases[] = {{cbsNone, 0, 0, 0}, {cbsFlat, 0, 2, 1}, {cbsSingle, 2, 2, 1}};
  for (const Case& c : cases) {
    TkvBtn b;
    b.SetBorderStyle(c.style);
    EXPECT_EQ(b.BorderLook(), c.outside) << c.style;
    Enter(b);
    EXPECT_EQ(b.BorderLook(), c.over) << c.style;
    Mouse(b, QEvent::MouseButtonPress, {5, 5});
    EXPECT_EQ(b.BorderLook(), c.pressed) << c.style;
    Mouse(b, QEvent::MouseButtonRelease, {5, 5});
    EXPECT_EQ(b.BorderLook(), c.over) << c.style;
  }
}

TEST_F(KvBtnTest, BevelPixels) {
  TkvBtn single;
  QImage look = Look(single);
  EXPECT_EQ(look.pixel(0, 0), qRgb(0, 0, 0)) << "window-frame outline";
  EXPECT_EQ(look.pixel(1, 1), qRgb(255, 255, 255)) << "raised: light top left";
  // 255 and 112 are the values ShadeColor gives for 223 at +50 and -50.
  EXPECT_EQ(look.pixel(73, 23), qRgb(112, 112, 112)) << "raised: dark bottom right";
  Mouse(single, QEvent::MouseButtonPress, {5, 5});
  look = Look(single);
  EXPECT_EQ(look.pixel(0, 0), qRgb(112, 112, 112)) << "sunken, without the outline";
  EXPECT_EQ(look.pixel(74, 24), qRgb(255, 255, 255));

  TkvBtn flat;
  flat.SetBorderStyle(cbsFlat);
  look = Look(flat);
  EXPECT_EQ(look.pixel(0, 0), qRgb(223, 223, 223)) << "no bevel while the pointer is elsewhere";
}

TEST_F(KvBtnTest, ThePictureFollowsTheMouseWithAutoSwitch) {
  TkvBtn b;
  for (int i = 0; i < 3; ++i) b.PictureList().Add();
  b.SetPictureIndex(1);
  EXPECT_EQ(b.PictureIndex(), 1);
  // The first argument is the mouse state (1 over, 2 pressed); state 0 has no option, so it gives
  // -1.
  b.PictureOpt().SetPictureIndex(1, 2);
  b.PictureOpt().SetPictureIndex(2, 0);
  // Turning AutoSwitch on applies the option for the current state at once.
  b.PictureOpt().SetAutoSwitch(true);
  EXPECT_EQ(b.PictureIndex(), -1) << "the option of the outside state: none";
  b.SetPictureIndex(1);
  EXPECT_EQ(b.PictureIndex(), -1) << "ignored while the picture follows the mouse";
  Enter(b);
  EXPECT_EQ(b.PictureIndex(), 2);
  Mouse(b, QEvent::MouseButtonPress, {1, 1});
  EXPECT_EQ(b.PictureIndex(), 0);
  Leave(b);
  EXPECT_EQ(b.PictureIndex(), -1);
}

TEST_F(KvBtnTest, AutoCheckInvertsOnEveryLeftRelease) {
  TkvBtn b;
  b.PictureOpt().SetAutoCheck(true);
  std::vector<bool> seenByClick;
  b.OnClick = [&](QObject*) { seenByClick.push_back(b.Checked()); };
  Mouse(b, QEvent::MouseButtonPress, {5, 5});
  Mouse(b, QEvent::MouseButtonRelease, {5, 5});
  // Checked is inverted before OnClick runs.
  EXPECT_EQ(seenByClick, std::vector<bool>{true}) << "OnClick sees the new state";
  Mouse(b, QEvent::MouseButtonPress, {5, 5});
  Mouse(b, QEvent::MouseButtonRelease, {200, 5});
  EXPECT_FALSE(b.Checked()) << "a release outside inverts too";
  EXPECT_EQ(seenByClick.size(), 1u) << "but raises no click";
  EXPECT_EQ(b.MouseState(), 0);
  Mouse(b, QEvent::MouseButtonPress, {5, 5});
  Mouse(b, QEvent::MouseButtonRelease, {75, 25});
  // On a 75 x 25 button (75, 25) lies one pixel past both edges and still counts as inside.
  EXPECT_EQ(b.MouseState(), 1) << "the pixel just right of and below counts as inside";
  EXPECT_EQ(b.ReleasePoint(), QPoint(75, 25));
}

TEST_F(KvBtnTest, ADisabledButtonIgnoresThePointerButRecordsIt) {
  TkvBtn b;
  b.SetBorderStyle(cbsFlat);
  int events = 0;
  b.OnMouseEnter = [&events](QObject*) { ++events; };
  b.setEnabled(false);
  Enter(b);
  // While disabled, the state is still recorded but neither the flat bevel nor OnMouseEnter
  // follows.
  EXPECT_EQ(b.MouseState(), 1);
  EXPECT_EQ(b.BorderLook(), 0);
  EXPECT_EQ(events, 0);
  b.setEnabled(true);
  Enter(b);
  EXPECT_EQ(events, 1);
  int doubles = 0;
  b.OnDbClick = [&doubles](QObject*) { ++doubles; };
  Mouse(b, QEvent::MouseButtonDblClick, {3, 3});
  EXPECT_EQ(doubles, 1);
}

TEST_F(KvBtnTest, APictureIsCentredAndClippedAndOffsetsAreChecked) {
  TkvBtn b;
  b.resize(22, 17);
  b.SetBorderStyle(cbsNone);
  TPictureListItem& item = b.PictureList().Add();
  TKVBitmap picture;
  picture.SetSize(20, 20);
  picture.Canvas()->fillRect(0, 0, 20, 20, QColor(0, 0, 255));
  item.SetPicture(&picture);
  b.SetPictureIndex(0);
  const QImage look = Look(b);
  // The picture is centred: x = (22 - 20) / 2 = 1 and y = (17 - 20) / 2 = -1, so it covers columns
  // 1 to 20 and leaves columns 0 and 21 in the face colour.
  EXPECT_EQ(look.pixel(1, 0), qRgb(0, 0, 255));
  EXPECT_EQ(look.pixel(0, 0), qRgb(223, 223, 223)) << "drawn at (1, -1)";
  EXPECT_EQ(look.pixel(21, 0), qRgb(223, 223, 223));
  // With cbsNone there is no border inset, so the draw rectangle is the whole button.
  EXPECT_EQ(item.DrawRect(), QRect(0, 0, 22, 17));

  std::vector<QString> messages;
  // ShowMessage is a replaceable static hook, so the test can catch the message instead of having
  // it shown.
  TPictureListItem::ShowMessage = [&messages](const QString& text) { messages.push_back(text); };
  item.SetOffset("(1,2,3,4)");
  EXPECT_EQ(item.Offset(), "(1,2,3,4)");
  // Text that does not parse keeps the previous offset and reports the message.
  item.SetOffset("(1;2;3;4)");
  EXPECT_EQ(item.Offset(), "(1,2,3,4)");
  EXPECT_EQ(messages, std::vector<QString>{"Rect(X1,Y1,X2,Y2) format erro!"});
}

TEST_F(KvBtnTest, CheckMarksPaintInEveryStyle) {
  for (TCheckStyle style : {csPushButton, csCheckBox, csRadioButton, csDiamond, csTrafficLight}) {
    for (bool checked : {false, true}) {
      TkvBtn b;
      b.SetCaption("Check");
      b.SetCheckStyle(style);
      b.SetChecked(checked);
      b.SetAlignment(taLeftJustify);
      const QImage look = Look(b);
      int marked = 0;
      // The scanned square is 13 x 13, the default CheckBoxSize: left-aligned from x = 1, and
      // vertically (25 - 13) / 2 = 6 down.
      for (int y = 6; y < 19; ++y)
        for (int x = 1; x < 14; ++x) marked += look.pixel(x, y) != qRgb(223, 223, 223);
      EXPECT_GT(marked, 0) << style << " " << checked;
    }
  }
  TkvBtn light;
  light.SetCheckStyle(csTrafficLight);
  light.SetChecked(true);
  const QImage look = Look(light);
  bool red = false;
  // Row 12 is the middle row of the 25-pixel-high button.
  for (int x = 0; x < 75; ++x) red = red || look.pixel(x, 12) == qRgb(255, 0, 0);
  EXPECT_TRUE(red) << "a checked traffic light is red";
}

}  // namespace
}  // namespace dravik
