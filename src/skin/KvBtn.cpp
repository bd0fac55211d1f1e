// TkvBtn: a picture button painted on its parent - an optional background, one picture of its
// own picture list, a caption, an optional check mark and a one-pixel bevel that follows the
// mouse - with TPictureOpt, TPictureList and TPictureListItem holding its settings.
#include "skin/KvBtn.h"

#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

namespace dravik {

namespace {
// Bevel by border style and mouse state: 0 none, 1 sunken, 2 raised.
constexpr uint8_t LookTable[3][3] = {{0, 0, 0}, {0, 2, 1}, {2, 2, 1}};
// The codes of LookTable that DrawBevel and paintEvent test for; any other code, such as 0, draws
// no bevel.
constexpr uint8_t LookSunken = 1;
constexpr uint8_t LookRaised = 2;

// Setters compare first: true when the value was new and is now stored.
template <typename T>
bool StoreIfNew(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}
}  // namespace

// Reads "(X1,Y1,X2,Y2)": characters up to space are trimmed from both ends and spaces are skipped
// anywhere inside. Four fields, each closed by a comma or, for the last, by ")", must be read
// before true is returned. An empty field reads as 0, so "(,,,)" gives all zeros. Text after ")"
// is ignored. Any other character stops the parse with false and leaves Rect untouched.
bool ParseRectText(const std::string& Text, TOffsetRect& Rect) {
  size_t first = 0, last = Text.size();
  while (first < last && static_cast<unsigned char>(Text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(Text[last - 1]) <= ' ') --last;
  std::array<uint32_t, 4> values{};  // wrapping 32-bit arithmetic, as read
  int state = 0;
  bool minus = false;
  // State 0 waits for "(", states 1 to 4 fill one field each, and state 5 ends the loop.
  for (size_t i = first; i < last && state < 5; ++i) {
    const char c = Text[i];
    if (c == ' ') continue;
    if (state == 0) {
      if (c != '(') break;
      state = 1;
      continue;
    }
    uint32_t& value = values[static_cast<size_t>(state - 1)];
    if (c >= '0' && c <= '9') {
      value = value * 10u + static_cast<uint32_t>(c - '0');
    } else if (c == '-' && value == 0) {
      minus = true;
    } else if (c == (state < 4 ? ',' : ')')) {
      // Negating the unsigned value and casting at assignment gives the signed number, e.g. "-2"
      // becomes 2^32 - 2 and then -2.
      if (minus) value = 0u - value;
      minus = false;
      ++state;
    } else {
      break;
    }
  }
  if (state != 5) return false;
  Rect = {static_cast<int32_t>(values[0]), static_cast<int32_t>(values[1]), static_cast<int32_t>(values[2]),
          static_cast<int32_t>(values[3])};
  return true;
}

// Writes the form ParseRectText reads, e.g. "(1,-2,3,4)", so the two round-trip.
std::string RectText(const TOffsetRect& Rect) {
  return "(" + std::to_string(Rect.X1) + "," + std::to_string(Rect.Y1) + "," + std::to_string(Rect.X2) + "," +
         std::to_string(Rect.Y2) + ")";
}

// Scales each channel by P percent, truncating toward zero. Red's excess over 255 is carried into
// green. Green's excess is added back to red and carried into blue. Blue's excess goes to red only
// when green stayed in range. Example: r=200, g=100, b=0, P=50 gives R=300 (carry 45), G=195,
// B=45, clamped to (255,195,45). With negative P no channel overflows, so 201 at -50 becomes 101.
TColor ShadeColor(TColor Color, int P) {
  const TColor rgb = ColorToRgb(Color);
  const int r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
  int R = r + (r * P) / 100;
  int carry = R > 255 ? R - 255 : 0;
  int G = g + (g * P) / 100 + carry;
  if (G > 255) {
    R += G - 255;
    carry = G - 255;
  }
  const int B = b + (b * P) / 100 + carry;
  if (B > 255 && G <= 255) R += B - 255;
  auto clamp = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
  return Rgb(clamp(R), clamp(G), clamp(B));
}

// Draws Count one-pixel rings inward from R: sunken has dark top and left with light right and
// bottom, raised the reverse. An optional clWindowFrame outline comes first, except for sunken,
// and takes one ring of space. An optional fill of Color covers what is left. The pen is left
// changed.
void DrawBevel(QPainter& Canvas, QRect R, int Count, int Look, bool Outline, bool Fill, TColor Color) {
  const QColor light = ToQColor(ShadeColor(Color, 50));
  const QColor dark = ToQColor(ShadeColor(Color, -50));
  // Lines as the classic platform draws them: the start pixel is drawn, the end pixel is not.
  auto line = [&Canvas](QPoint from, QPoint to) {
    if (from == to) return;
    // The step is the sign of each delta, pulling drawLine's inclusive end back one pixel; e.g.
    // (0,5) to (0,0) paints rows 5 down to 1.
    const QPoint step((to.x() > from.x()) - (to.x() < from.x()), (to.y() > from.y()) - (to.y() < from.y()));
    Canvas.drawLine(from, to - step);
  };
  const int right = R.left() + R.width();  // exclusive edges, as the rectangle arithmetic is written
  const int bottom = R.top() + R.height();
  int l = R.left(), t = R.top(), r = right, b = bottom;
  if (Outline && Look != LookSunken) {
    Canvas.setPen(ToQColor(clWindowFrame));
    Canvas.setBrush(Qt::NoBrush);
    // A one-pixel pen outlines x to x+width, so width r-l-1 covers columns l to r-1.
    Canvas.drawRect(l, t, r - l - 1, b - t - 1);
    ++l, ++t, --r, --b;
  }
  if (Look == LookSunken || Look == LookRaised) {
    for (int i = 0; i < Count; ++i) {
      Canvas.setPen(Look == LookRaised ? light : dark);
      line({l, b - 1}, {l, t});
      line({l, t}, {r - 1, t});
      Canvas.setPen(Look == LookSunken ? light : dark);
      line({r - 1, t}, {r - 1, b - 1});
      line({r - 1, b - 1}, {l, b - 1});
      ++l, ++t, --r, --b;
    }
  }
  // The fill is skipped when the rings have used up the whole rectangle.
  if (Fill && r > l && b > t) Canvas.fillRect(QRect(l, t, r - l, b - t), ToQColor(Color));
}

void TPictureOpt::SetAutoSwitch(bool Value) {
  if (Value == autoSwitch_) return;
  autoSwitch_ = Value;
  owner_->UpdateLook();
}

// One index per mouse state as TkvBtn stores it: 0 away, 1 over, 2 pressed.
void TPictureOpt::SetPictureIndex(int MouseState, int32_t Value) {
  int32_t& index = indexes_[static_cast<size_t>(MouseState)];
  if (Value == index) return;
  index = Value;
  owner_->UpdateLook();
}

// Replaceable hook for parse errors; by default a warning box with no parent.
std::function<void(const QString&)> TPictureListItem::ShowMessage = [](const QString& text) {
  QMessageBox::warning(nullptr, QString(), text);
};

TPictureListItem::TPictureListItem(TkvBtn* Owner) : owner_(Owner) {
  // Changes to the picture repaint the button when this item is the one shown.
  picture_.OnChange = [this](TGraphic*) { ItemChanged(); };
}

void TPictureListItem::SetTransparent(bool Value) {
  if (Value == transparent_) return;
  transparent_ = Value;
  ItemChanged();
}

void TPictureListItem::SetDispMode(TDisplayMode Value) {
  if (Value == dispMode_) return;
  dispMode_ = Value;
  ItemChanged();
}

// Malformed text only shows the message; the old offset stays.
void TPictureListItem::SetOffset(const std::string& Text) {
  TOffsetRect parsed;
  if (!ParseRectText(Text, parsed)) {
    ShowMessage("Rect(X1,Y1,X2,Y2) format erro!");
    return;
  }
  if (parsed == offset_) return;
  offset_ = parsed;
  ItemChanged();
}

void TPictureListItem::ItemChanged() {
  // Repaints only when this item's position equals the button's picture index.
  if (owner_->PictureList().IndexOf(this) == owner_->PictureIndex()) owner_->update();
}

// X1 and Y1 move the left and top edges, X2 and Y2 the right and bottom. Example: R=(0,0,75,25)
// with offset (2,2,-2,-2) gives left 2, right 73, top 2, bottom 23, a 71 by 21 area.
void TPictureListItem::DrawPicture(QPainter& Canvas, const QRect& R) {
  const int pw = picture_.Width(), ph = picture_.Height();
  if (picture_.Empty() || pw <= 0 || ph <= 0) return;
  // The item's transparency is copied to the picture before every draw.
  picture_.Transparent = transparent_;
  const int left = R.left() + offset_.X1, top = R.top() + offset_.Y1;
  const int right = R.left() + R.width() + offset_.X2, bottom = R.top() + R.height() + offset_.Y2;
  drawRect_ = QRect(left, top, right - left, bottom - top);
  switch (dispMode_) {
    case dmNormal: picture_.Draw(Canvas, QRect(left, top, pw, ph)); break;
    // Integer halves: left 2, right 73, picture width 20 puts it at x=27.
    case dmCenter: picture_.Draw(Canvas, QRect((left + right - pw) / 2, (top + bottom - ph) / 2, pw, ph)); break;
    case dmTile:
      // Tiles are whole pictures, so the last column and row can reach past the area's right and
      // bottom edges.
      for (int y = top; y < bottom; y += ph)
        for (int x = left; x < right; x += pw) picture_.Draw(Canvas, QRect(x, y, pw, ph));
      break;
    case dmStretch:
      if (right > left && bottom > top) picture_.Draw(Canvas, drawRect_);
      break;
  }
}

// The list owns the new item; the reference stays valid while it is in the list.
TPictureListItem& TPictureList::Add() {
  items_.push_back(std::make_unique<TPictureListItem>(owner_));
  Update();
  return *items_.back();
}

void TPictureList::Delete(int Index) {
  if (Index < 0 || Index >= Count()) return;
  items_.erase(items_.begin() + Index);
  Update();
}

// The item ends at index To. The button's picture index is not changed, so it may now show a
// different item.
void TPictureList::Move(int From, int To) {
  if (From == To || From < 0 || To < 0 || From >= Count() || To >= Count()) return;
  auto item = std::move(items_[static_cast<size_t>(From)]);
  items_.erase(items_.begin() + From);
  items_.insert(items_.begin() + To, std::move(item));
  owner_->update();
}

// -1 when the item is not in this list.
int TPictureList::IndexOf(const TPictureListItem* Item) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == Item) return static_cast<int>(i);
  return -1;
}

void TPictureList::Update() { owner_->UpdateLook(); }

TkvBtn::TkvBtn(QWidget* Owner) : QWidget(Owner), pictureList_(this), pictureOpt_(this) {
  resize(75, 25);  // the font is the parent's
  UpdateLook();
  caption_.clear();
}

// Looks up the bevel code from the border style and mouse state values. For example, style value 1
// with mouse state 1 gives 2, raised. With AutoSwitch the picture index comes from the per-state
// indexes. A repaint follows only when either result changed.
void TkvBtn::UpdateLook() {
  const uint8_t look = LookTable[borderStyle_][mouseState_];
  const int32_t index = pictureOpt_.AutoSwitch() ? pictureOpt_.PictureIndex(mouseState_) : pictureIndex_;
  if (index == pictureIndex_ && look == borderLook_) return;
  pictureIndex_ = index;
  borderLook_ = look;
  update();
}

void TkvBtn::SetBorderStyle(TkvBorderStyle Value) {
  if (Value == borderStyle_) return;
  borderStyle_ = Value;
  UpdateLook();
}

void TkvBtn::SetTransparent(bool Value) {
  if (StoreIfNew(transparent_, Value)) update();
}
void TkvBtn::SetAlignment(TAlignment Value) {
  if (StoreIfNew(alignment_, Value)) update();
}
void TkvBtn::SetCheckBoxSize(int32_t Value) {
  if (StoreIfNew(checkBoxSize_, Value)) update();
}
void TkvBtn::SetAutoSize(bool Value) {
  if (StoreIfNew(autoSize_, Value)) update();
}
void TkvBtn::SetCheckStyle(TCheckStyle Value) {
  if (StoreIfNew(checkStyle_, Value)) update();
}
void TkvBtn::SetChecked(bool Value) {
  if (StoreIfNew(checked_, Value)) update();
}
void TkvBtn::SetColor(TColor Value) {
  if (StoreIfNew(color_, Value)) update();
}

void TkvBtn::SetPictureIndex(int32_t Value) {
  // While the picture follows the mouse, it is not set by hand.
  if (pictureOpt_.AutoSwitch() || Value == pictureIndex_) return;
  pictureIndex_ = Value;
  update();
}

void TkvBtn::SetCaption(const QString& Value) {
  if (Value == caption_) return;
  caption_ = Value;
  update();
}

// The state is stored even while disabled, but the look and the event wait for an enabled button.
void TkvBtn::Pointer(uint8_t State, const TNotifyEvent& Event) {
  mouseState_ = State;
  if (!isEnabled()) return;
  if (borderStyle_ == cbsFlat || pictureOpt_.AutoSwitch()) UpdateLook();
  if (Event) Event(this);
}

void TkvBtn::enterEvent(QEnterEvent* event) {
  Pointer(1, OnMouseEnter);
  QWidget::enterEvent(event);
}

void TkvBtn::leaveEvent(QEvent* event) {
  Pointer(0, OnMouseLeave);
  QWidget::leaveEvent(event);
}

void TkvBtn::mousePressEvent(QMouseEvent* event) {
  // Any button shows the pressed look, but only the left one arms a click.
  mouseState_ = 2;
  if (pictureOpt_.AutoSwitch() || borderStyle_ != cbsNone) UpdateLook();
  if (event->button() == Qt::LeftButton) pressedInside_ = true;
  if (OnMouseDown) OnMouseDown(this);
}

void TkvBtn::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  releasePoint_ = event->position().toPoint();
  // Both edges count: the pixel just right of or below the control is inside.
  const bool inside = releasePoint_.x() >= 0 && releasePoint_.x() <= width() && releasePoint_.y() >= 0 &&
                      releasePoint_.y() <= height();
  // Back to 1, over, when released inside, otherwise 0, away.
  mouseState_ = inside ? 1 : 0;
  if (pictureOpt_.AutoSwitch() || borderStyle_ != cbsNone) UpdateLook();
  // AutoCheck toggles on every left release, inside the control or not.
  if (pictureOpt_.AutoCheck()) {
    checked_ = !checked_;
    update();
  }
  // rect() excludes the right and bottom edges that count as inside above, so a release there
  // changes the look but gives no click.
  const bool click = pressedInside_ && rect().contains(releasePoint_);
  pressedInside_ = false;
  if (click && OnClick) OnClick(this);
  // OnMouseUp comes after OnClick.
  if (OnMouseUp) OnMouseUp(this);
}

void TkvBtn::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click is a press as well; its release follows as usual.
  mousePressEvent(event);
  if (event->button() == Qt::LeftButton && OnDbClick) OnDbClick(this);
}

void TkvBtn::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!transparent_) p.fillRect(rect(), ToQColor(color_));
  if (pictureIndex_ >= 0 && pictureIndex_ < pictureList_.Count()) pictureList_.Items(pictureIndex_).DrawPicture(p, rect());
  p.setFont(font());
  p.setBrush(Qt::NoBrush);
  const QFontMetrics metrics(font());
  const int boxW = checkStyle_ != csNone ? checkBoxSize_ : 0;
  const int cx = metrics.horizontalAdvance(caption_);
  const int cy = metrics.height();
  const int contentW = cx + boxW + 3;
  // AutoSize fits the control to its content: text width plus box plus 3 wide, text height plus 2
  // high.
  if (autoSize_ && (width() != contentW || height() != cy + 2)) resize(contentW, cy + 2);
  const int textY = (height() - cy) / 2;
  const int boxY = (height() - checkBoxSize_) / 2;
  int boxX = 1, textX = boxW + 2;
  // Example: box 13 and text 40 give contentW 56. In width 75, left puts the box at 1 and the text
  // at 15. Center puts the box at 10 and the text at 24. Right puts the text at 20 and the box at
  // 61, after the text.
  if (alignment_ == taCenter) {
    boxX = (width() - contentW) / 2 + 1;
    textX = boxX + boxW + 1;
  } else if (alignment_ == taRightJustify) {
    textX = width() - contentW + 1;
    boxX = width() - boxW - 1;
  }
  if (!caption_.isEmpty()) {
    const QRect text(textX, textY, cx, cy);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    if (isEnabled()) {
      p.setPen(palette().color(QPalette::WindowText));
    } else {
      // A disabled caption is etched: a white copy one pixel down and right, then grey on top.
      p.setPen(QColor(255, 255, 255));
      p.drawText(text.translated(1, 1), flags, caption_);
      p.setPen(QColor(128, 128, 128));
    }
    p.drawText(text, flags, caption_);
  }
  if (checkStyle_ != csNone)
    DrawCheck(p, QRect(boxX, boxY, checkBoxSize_, checkBoxSize_));
  else if (borderStyle_ != cbsNone && checked_)
    borderLook_ = LookSunken;  // a checked button without a mark is drawn sunken
  // One ring, outlined only for cbsSingle and never filled.
  DrawBevel(p, rect(), 1, borderLook_, borderStyle_ == cbsSingle, false, color_);
}

void TkvBtn::DrawCheck(QPainter& Canvas, const QRect& Q) {
  // R and B are exclusive, one past the last pixel.
  const int L = Q.left(), T = Q.top(), R = Q.left() + Q.width(), B = Q.top() + Q.height();
  const bool disabled = !isEnabled();
  switch (checkStyle_) {
    case csNone: break;
    case csPushButton:
    case csCheckBox:
    case csRadioButton: {
      QStyleOptionButton option;
      option.rect = Q;
      option.state = (disabled ? QStyle::State_None : QStyle::State_Enabled) |
                     (checked_ ? (checkStyle_ == csPushButton ? QStyle::State_Sunken : QStyle::State_On)
                               : (checkStyle_ == csPushButton ? QStyle::State_Raised : QStyle::State_Off));
      const QStyle::PrimitiveElement element = checkStyle_ == csPushButton  ? QStyle::PE_PanelButtonCommand
                                               : checkStyle_ == csCheckBox ? QStyle::PE_IndicatorCheckBox
                                                                           : QStyle::PE_IndicatorRadioButton;
      style()->drawPrimitive(element, &option, &Canvas, this);
      break;
    }
    case csDiamond: {
      // h is half the side. The upper-left edges are shadowed when checked and highlighted when
      // not, and the reverse holds for the lower-right edges.
      const int h = (R - L) / 2;
      Canvas.setPen(ToQColor(checked_ ? clBtnShadow : clBtnHighlight));
      Canvas.drawLine(L + h, T, L, T + h);
      Canvas.drawLine(L, T + h, L + h, B - 1);
      Canvas.setPen(ToQColor(checked_ ? clBtnHighlight : clBtnShadow));
      Canvas.drawLine(L + h, B - 1, R - 1, T + h);
      Canvas.drawLine(R - 1, T + h, L + h, T);
      if (checked_) {
        const QBrush saved = Canvas.brush();
        // The pen takes the saved brush colour so the filled inner diamond's outline matches it.
        Canvas.setPen(saved.color());
        Canvas.setBrush(disabled ? QColor(128, 128, 128) : QColor(0, 0, 0));
        const QPoint points[] = {{L + h, T + 1}, {R - 2, T + h}, {L + h, B - 2}, {L + 1, T + h}};
        Canvas.drawPolygon(points, 4);
        Canvas.setBrush(saved);
      }
      break;
    }
    case csTrafficLight: {
      const QBrush saved = Canvas.brush();
      Canvas.setPen(QColor(0, 0, 0));
      Canvas.setBrush(disabled ? QColor(128, 128, 128) : (checked_ ? QColor(255, 0, 0) : QColor(0, 255, 0)));
      Canvas.drawEllipse(QRect(L + 1, T + 1, R - L - 3, B - T - 3));
      Canvas.setBrush(Qt::NoBrush);
      // The upper-left half in shadow, the lower-right half in highlight (angles in 1/16 degree).
      Canvas.setPen(ToQColor(clBtnShadow));
      // 45° through 225° counterclockwise is the upper-left half of the ring.
      Canvas.drawArc(QRect(L, T, R - L - 1, B - T - 1), 45 * 16, 180 * 16);
      Canvas.setPen(ToQColor(clBtnHighlight));
      Canvas.drawArc(QRect(L, T, R - L - 1, B - T - 1), 225 * 16, 180 * 16);
      Canvas.setBrush(saved);
      break;
    }
  }
}

}  // namespace dravik
