// A double click on a line of the main window's log, told with the line's text: the sector map's
// and the file browser's lines open their windows so.
#pragma once

#include <QMouseEvent>
#include <QObject>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <functional>

namespace dravik {

class TLogDoubleClick : public QObject {
 public:
  TLogDoubleClick(QPlainTextEdit* log, std::function<void(const QString&)> onLine)
      : QObject(log), log_(log), viewport_(log->viewport()), onLine_(std::move(onLine)) {
    viewport_->installEventFilter(this);
  }

 protected:
  // Events reach the filter while the log is being destroyed too: only a double click uses it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick && watched == viewport_) {
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      onLine_(log_->cursorForPosition(at).block().text());
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QPlainTextEdit* log_;
  QObject* viewport_;
  std::function<void(const QString&)> onLine_;
};

}  // namespace dravik
