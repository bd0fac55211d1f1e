// TkvForm: the program's own window frame. It takes the form's border away and draws the whole
// window itself - the frame picture stretched by its nine pieces, the outlined caption, its own
// close, maximise and minimise buttons - moves and sizes the window from its zones, and turns grey
// while the application is inactive.
#pragma once

#include <QToolButton>
#include <QWidget>
#include <array>
#include <functional>

#include "skin/KVBitmap.h"
#include "skin/KvButton.h"

namespace dravik {

// The border icons of a form, which decide the system buttons shown.
enum TBorderIcon { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };

// The zone of a point of the bar: 1..4 corners, 5..8 edges (only when sizeable), 9 the top strip
// that moves the window, 0 elsewhere or while maximised.
int HitZoneAt(QPoint Point, QSize Size, bool Sizeable, bool Maximized);

class TkvForm : public QWidget {
  Q_OBJECT

 public:
  // Form is the owner and parent: the control covers its whole client area from now on.
  explicit TkvForm(QWidget* Form, int BorderIcons = biSystemMenu | biMinimize | biMaximize);
  ~TkvForm() override;

  // Loaded: the built-in frame picture when none was given, then the first layout.
  void Loaded();

  QString Caption() const { return caption_; }
  void SetCaption(const QString& Value);
  TKVBitmap& Picture() { return picture_; }
  void SetPicture(const TGraphic* Source) { picture_.Assign(Source); }
  bool Sizeable() const { return sizeable_; }
  void SetSizeable(bool Value);
  int HitZone() const { return hitZone_; }
  bool AppActive() const { return appActive_; }
  TKVBitmap& BackBuffer() { return backBuffer_; }
  QToolButton* SysButton(int Tag) const { return sysButtons_[static_cast<size_t>(Tag)]; }

  void ToggleMaximize();
  void SysButtonClick(QToolButton* Sender);
  // The application became active or inactive.
  void ApplicationActivated(bool Active);

  TNotifyEvent OnClickSysBtn;
  TTestType OnShowTestInfo;  // kept for the host; never raised

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Render();
  void Relayout();
  void PictureChanged();
  void LimitMaxHeight();
  void SetMaximizeGlyph(bool Maximized);
  void DrawOutlinedText(QPainter& Canvas, int X, int Y, const QString& Text);

  QWidget* form_;
  TKVBitmap dragHandle_;
  bool appActive_ = false;
  TKVBitmap picture_;
  TKVBitmap backBuffer_;
  int hitZone_ = 0;
  std::array<QToolButton*, 3> sysButtons_{};
  QString caption_;
  bool sizeable_ = false;
  QFont barFont_;
  // Moving or sizing by following the mouse, where the window system does not do it.
  int trackedZone_ = 0;
  QPoint trackStart_;
  QRect trackGeometry_;
};

}  // namespace dravik
