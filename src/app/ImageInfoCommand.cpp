// The main window's "文件信息": a small control beside the file browser's (Ctrl+I) that tells the
// loaded image's digests and the counts of its files, deleted entries and damaged files in the
// message dialog, and lists the deleted entries in the log when asked.
#include <QFile>
#include <QShortcut>

#include "app/DirTreeModel.h"
#include "app/ImageFacts.h"
#include "app/Unit1.h"
#include "rescue/ResumeRead.h"
#include "skin/KvInfoDlg.h"

namespace dravik {

namespace {
QString T(const char* utf8) { return QString::fromUtf8(utf8); }

// The dialog's buttons, by slot (0 is the rightmost, taken also when the dialog is closed otherwise).
constexpr int InfoListDeleted = 1;  // "查看删除"; slot 0, "确定", closes it
constexpr uint32_t CustomButtons = 6;
}  // namespace

void TForm1::SetUpImageInfo() {
  ButtonImageInfo = new QToolButton(this);
  ButtonImageInfo->setGeometry(359, 7, 17, 17);
  ButtonImageInfo->setText("i");
  ButtonImageInfo->setToolTip(T("文件信息... (Ctrl+I)"));
  ButtonImageInfo->setAutoRaise(true);
  connect(ButtonImageInfo, &QToolButton::clicked, this, [this] { ShowImageInfo(); });
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), this);
  connect(shortcut, &QShortcut::activated, this, [this] {
    if (ButtonImageInfo->isEnabled()) ShowImageInfo();
  });
}

void TForm1::ShowImageInfo() {
  if (transfer_.Running()) return;
  if (ImagePath.size() <= 1 || LoadResult == LoadNothing) {
    InfoDlg().ShowInfo(T("请先读取磁盘或者文件"));
    return;
  }
  // A drive's name would read the disk again: the image its read left is described.
  QString path = ImagePath;
  if (path.size() == 2 && path[1] == ':') path = QFile::decodeName(QByteArray::fromStdString(WorkingDiskImage(FloppyImg1)));
  // The states of the last read tell of the image that read made, not of another one opened since.
  const SectorStates& states = ImagePath == readImage_ ? TransferStates : SectorStates();
  const TImageFacts facts = FactsOfImage(QFile::encodeName(path).toStdString(), states);
  if (!facts.Error.empty()) {
    InfoDlg().ShowInfo(T("无法读取镜像: ") + QString::fromUtf8(facts.Error));
    return;
  }
  QStringList lines;
  lines << T("镜像: ") + path;
  lines << T("大小: %1 字节").arg(facts.Bytes);
  lines << "MD5: " + QString::fromStdString(facts.Md5);
  lines << "SHA-1: " + QString::fromStdString(facts.Sha1);
  lines << "SHA-256: " + QString::fromStdString(facts.Sha256);
  lines << T("文件 %1 个, 文件夹 %2 个").arg(facts.Files).arg(facts.Folders);
  lines << T("已删除 %1 项, 其中可恢复 %2 项").arg(facts.Deleted).arg(facts.Recoverable);
  lines << (facts.DamageKnown ? T("受损文件 %1 个").arg(facts.DamagedFiles) : T("受损文件: 没有扇区图"));
  InfoDlg().CustomCaptions = {T("确定"), facts.Deleted > 0 ? T("查看删除") : QString(), QString(), QString()};
  const int answer = InfoDlg().MessageBox(lines.join('\n'), T("文件信息"), CustomButtons | MbIconExclamation);
  if (answer != InfoListDeleted || transfer_.Running()) return;
  for (const TImageFacts::TDeletedLine& line : facts.DeletedLines)
    AddLine(T("*%1  %2 字节  %3")
                .arg(QString::fromUtf8(line.Path))
                .arg(line.Size)
                .arg(TDirTreeModel::RecoverabilityText(line.State)));
}

}  // namespace dravik
