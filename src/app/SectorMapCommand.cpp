// The main window's way to the sector map: a small control beside the help button, a log line
// after a transfer with failures that opens it on a double click, and the map it shows.
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTextBlock>

#include "app/SectorMapForm.h"
#include "app/Unit1.h"
#include "rescue/Mapfile.h"
#include "skin/KvInfoDlg.h"

namespace dravik {
namespace {

const char* const SectorMapLogLine = "扇区图: 双击此行查看";

QString T(const char* utf8) { return QString::fromUtf8(utf8); }

// Calls back with the text of the log line that was double-clicked.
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

}  // namespace

void TForm1::SetUpSectorMap() {
  ButtonSectorMap = new QToolButton(this);
  ButtonSectorMap->setGeometry(416, 7, 17, 17);
  ButtonSectorMap->setText("#");
  ButtonSectorMap->setToolTip(T("扇区图..."));
  ButtonSectorMap->setAutoRaise(true);
  connect(ButtonSectorMap, &QToolButton::clicked, this, [this] { ShowSectorMap(); });
  new TLogDoubleClick(Memo1, [this](const QString& line) {
    if (line == T(SectorMapLogLine)) ShowSectorMap();
  });
}

void TForm1::OfferSectorMap() { AddLine(T(SectorMapLogLine)); }

void TForm1::ShowSectorMap() {
  if (transfer_.Running()) return;
  SectorStates states = TransferStates;
  if (states.empty()) {
    if (ImagePath.size() <= 1) {
      InfoDlg().ShowInfo(T("请先读取磁盘或者文件"));
      return;
    }
    const std::string map = MapPathFor(QFile::encodeName(ImagePath).toStdString());
    if (!QFileInfo::exists(QFile::decodeName(QByteArray::fromStdString(map)))) {
      InfoDlg().ShowInfo(T("没有扇区图"));
      return;
    }
    std::string error;
    const auto sectors = static_cast<uint32_t>(QFileInfo(ImagePath).size() / 512);
    if (sectors == 0 || !ReadMapfile(map, sectors, states, error)) {
      InfoDlg().ShowInfo(T("扇区图无法读取: ") + QString::fromUtf8(error));
      return;
    }
  }
  if (sectorMap_ == nullptr) sectorMap_ = new TSectorMapForm(this);
  sectorMap_->ShowMap(states, GridGeometry(static_cast<uint32_t>(states.size()), &FloppyImg1.Boot));
}

}  // namespace dravik
