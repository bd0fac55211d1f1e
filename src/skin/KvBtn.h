// TkvBtn: a picture button painted on its parent - an optional background, one picture of its
// own picture list, a caption, an optional check mark and a one-pixel bevel that follows the
// mouse - with TPictureOpt, TPictureList and TPictureListItem holding its settings.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "skin/Colors.h"
#include "skin/KVBitmap.h"
#include "skin/KvButton.h"

namespace dravik {

enum TDisplayMode { dmNormal, dmCenter, dmTile, dmStretch };
enum TkvBorderStyle { cbsNone, cbsFlat, cbsSingle };
enum TCheckStyle { csNone, csPushButton, csCheckBox, csRadioButton, csDiamond, csTrafficLight };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// The four offset values of a picture entry.
struct TOffsetRect {
  int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  bool operator==(const TOffsetRect&) const = default;
};

// "(X1,Y1,X2,Y2)", blanks allowed anywhere and text after ")" ignored; true on success.
bool ParseRectText(const std::string& Text, TOffsetRect& Rect);
std::string RectText(const TOffsetRect& Rect);

// The colour lightened (P > 0) or darkened (P < 0) by P per cent; the excess of a channel
// spills into the others so that light colours turn white.
TColor ShadeColor(TColor Color, int P);

// A bevel of Count pixels: look 1 sunken, 2 raised, else none; an outline in the window-frame
// colour unless sunken; the inside filled when Fill.
void DrawBevel(QPainter& Canvas, QRect R, int Count, int Look, bool Outline, bool Fill, TColor Color);

class TkvBtn;

class TPictureOpt {
 public:
  explicit TPictureOpt(TkvBtn* Owner) : owner_(Owner) {}
  bool AutoSwitch() const { return autoSwitch_; }
  void SetAutoSwitch(bool Value);
  bool AutoCheck() const { return autoCheck_; }
  void SetAutoCheck(bool Value) { autoCheck_ = Value; }
  // The picture of each mouse state: 0 outside, 1 over, 2 pressed; -1 for none.
  int32_t PictureIndex(int MouseState) const { return indexes_[static_cast<size_t>(MouseState)]; }
  void SetPictureIndex(int MouseState, int32_t Value);
  int32_t MouseLeavePictureIndex() const { return indexes_[0]; }
  int32_t MouseEnterPictureIndex() const { return indexes_[1]; }
  int32_t MouseDownPictureIndex() const { return indexes_[2]; }

 private:
  TkvBtn* owner_;
  bool autoSwitch_ = false;
  bool autoCheck_ = false;
  std::array<int32_t, 3> indexes_{-1, -1, -1};
};

class TPictureListItem {
 public:
  explicit TPictureListItem(TkvBtn* Owner);
  TPictureListItem(const TPictureListItem&) = delete;
  TPictureListItem& operator=(const TPictureListItem&) = delete;

  TKVBitmap& Picture() { return picture_; }
  void SetPicture(const TGraphic* Source) { picture_.Assign(Source); }
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool Value);
  TDisplayMode DispMode() const { return dispMode_; }
  void SetDispMode(TDisplayMode Value);
  std::string Offset() const { return RectText(offset_); }
  // A text that does not parse is shown to the user and changes nothing.
  void SetOffset(const std::string& Text);
  // The rectangle of the last drawing.
  QRect DrawRect() const { return drawRect_; }

  void DrawPicture(QPainter& Canvas, const QRect& R);

  // How a bad offset text is shown; a message box unless replaced (tests replace it).
  static std::function<void(const QString&)> ShowMessage;

 private:
  void ItemChanged();

  TkvBtn* owner_;
  TKVBitmap picture_;
  QRect drawRect_;
  bool transparent_ = false;
  TDisplayMode dispMode_ = dmCenter;
  TOffsetRect offset_;
};

class TPictureList {
 public:
  explicit TPictureList(TkvBtn* Owner) : owner_(Owner) {}
  TPictureListItem& Add();
  void Delete(int Index);
  // Moves an entry to another position.
  void Move(int From, int To);
  int Count() const { return static_cast<int>(items_.size()); }
  TPictureListItem& Items(int Index) { return *items_[static_cast<size_t>(Index)]; }
  int IndexOf(const TPictureListItem* Item) const;
  TkvBtn* GetOwner() const { return owner_; }

 private:
  void Update();

  TkvBtn* owner_;
  std::vector<std::unique_ptr<TPictureListItem>> items_;
};

class TkvBtn : public QWidget {
  Q_OBJECT

 public:
  explicit TkvBtn(QWidget* Owner = nullptr);

  TPictureOpt& PictureOpt() { return pictureOpt_; }
  TPictureList& PictureList() { return pictureList_; }
  TkvBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TkvBorderStyle Value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool Value);
  int32_t PictureIndex() const { return pictureIndex_; }
  void SetPictureIndex(int32_t Value);
  bool Checked() const { return checked_; }
  void SetChecked(bool Value);
  TCheckStyle CheckStyle() const { return checkStyle_; }
  void SetCheckStyle(TCheckStyle Value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment Value);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool Value);
  int32_t CheckBoxSize() const { return checkBoxSize_; }
  void SetCheckBoxSize(int32_t Value);
  TColor Color() const { return color_; }
  void SetColor(TColor Value);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& Value);

  uint8_t MouseState() const { return mouseState_; }
  uint8_t BorderLook() const { return borderLook_; }
  QPoint ReleasePoint() const { return releasePoint_; }

  // Recomputes picture and bevel from the mouse state.
  void UpdateLook();

  TNotifyEvent OnClick;
  TNotifyEvent OnMouseDown;
  TNotifyEvent OnMouseUp;
  TNotifyEvent OnDbClick;
  TNotifyEvent OnMouseLeave;
  TNotifyEvent OnMouseEnter;

  static constexpr TColor DefaultFaceColor = 0xDFDFDF;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void DrawCheck(QPainter& Canvas, const QRect& Q);
  void Pointer(uint8_t State, const TNotifyEvent& Event);

  TAlignment alignment_ = taCenter;
  int32_t checkBoxSize_ = 13;
  bool autoSize_ = false;
  bool checked_ = false;
  TCheckStyle checkStyle_ = csNone;
  QString caption_;
  bool transparent_ = false;
  QPoint releasePoint_;
  uint8_t mouseState_ = 0;
  TkvBorderStyle borderStyle_ = cbsSingle;
  uint8_t borderLook_ = 0;
  TPictureList pictureList_;
  TPictureOpt pictureOpt_;
  int32_t pictureIndex_ = -1;
  TColor color_ = DefaultFaceColor;
  bool pressedInside_ = false;
};

}  // namespace dravik
