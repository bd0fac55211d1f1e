// The small graphic family the skin builds on: a picture that knows its size, draws itself into
// a rectangle of a painter, and tells its owner when it changed (unless the change lock is set).
#pragma once

#include <QPainter>
#include <QRect>
#include <functional>

namespace dravik {

class TGraphic {
 public:
  virtual ~TGraphic() = default;

  virtual void Draw(QPainter& Canvas, const QRect& Rect) = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int Value) = 0;
  virtual void SetHeight(int Value) = 0;
  virtual bool Empty() const = 0;
  // Makes this graphic a copy of Source; false when it cannot take that kind of graphic.
  virtual bool Assign(const TGraphic* Source) = 0;

  // Raises OnChange unless the change lock is set.
  virtual void Changed() {
    Modified = true;
    if (!ChangeLock && OnChange) OnChange(this);
  }

  std::function<void(TGraphic*)> OnChange;
  bool Modified = false;
  bool Transparent = false;
  bool ChangeLock = false;
};

}  // namespace dravik
