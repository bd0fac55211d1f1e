// The main window's commands that build disks: "新建镜像" (a size chooser, then where to write the
// blank image, which is then opened) and files and folders dropped on an open raw image, added to it.
#include <QFile>
#include <QFileInfo>
#include <QShortcut>
#include <QUrl>

#include "app/ImageAuthoring.h"
#include "app/Unit1.h"
#include "app/WindowTexts.h"
#include "author/DiskFormats.h"
#include "author/ShortNames.h"
#include "skin/KvChoiceDlg.h"
#include "skin/KvInfoDlg.h"

namespace dravik {

namespace {
const char* const NewImageFilter = "软盘镜像|*.img|其他文件|*.*";
constexpr uint16_t DefaultSizeKb = 1440;

// The drop question's buttons, by slot of the message dialog (0 is the rightmost, taken also when
// the dialog is closed otherwise).
constexpr int DropCancel = 0;
constexpr int DropOpen = 1;
constexpr int DropAdd = 2;
constexpr uint32_t CustomButtons = 6;
constexpr uint32_t DefaultSlotAdd = DropAdd << 8;

std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }
}  // namespace

void TForm1::SetUpAuthoring() {
  ButtonNewImg = new QToolButton(this);
  ButtonNewImg->setGeometry(397, 7, 17, 17);
  ButtonNewImg->setText("+");
  ButtonNewImg->setToolTip(NewImageCaption() + "... (Ctrl+N)");
  ButtonNewImg->setAutoRaise(true);
  connect(ButtonNewImg, &QToolButton::clicked, this, [this] { ButtonNewImgClick(); });
  auto* shortcut = new QShortcut(QKeySequence::New, this);
  connect(shortcut, &QShortcut::activated, this, [this] {
    if (ButtonNewImg->isEnabled()) ButtonNewImgClick();
  });
}

void TForm1::ButtonNewImgClick() {
  if (transfer_.Running()) return;
  TkvChoiceDlg dialog;
  dialog.Caption = NewImageCaption();
  dialog.Prompt = NewImageSizePrompt();
  dialog.TextPrompt = NewImageLabelPrompt();
  std::vector<uint16_t> sizes;
  for (const TDiskFormat& format : DiskFormats()) {
    if (format.SizeKb == DefaultSizeKb) dialog.Chosen = static_cast<int>(sizes.size());
    sizes.push_back(format.SizeKb);
    dialog.Choices << DiskSizeText(format.SizeKb);
  }
  std::string labelBytes;
  dialog.CheckText = [&labelBytes](const QString& label) {
    labelBytes.clear();
    if (label.isEmpty()) return QString();
    const std::string fault = CheckVolumeLabel(label.toStdString(), labelBytes);
    return fault.empty() ? QString() : BadLabelText(QString::fromUtf8(fault));
  };
  if (!dialog.Execute() || dialog.Chosen < 0) return;
  const uint16_t sizeKb = sizes[static_cast<size_t>(dialog.Chosen)];

  int selected = 0;
  QString name = choosers_.SaveFile(this, QString::fromUtf8(NewImageFilter), selected);
  if (name.isEmpty()) return;
  const QString fileName = name.mid(name.lastIndexOf('/') + 1);
  if (!fileName.contains('.') && selected == 0) name += ".img";
  const bool exists = QFileInfo::exists(name) || QFileInfo(name).isSymLink();
  if (exists && InfoDlg().MessageBox(QString::fromUtf8("是否覆盖") + name, QString::fromUtf8("提示"), MbOkCancel) != IdOk)
    return;
  // A dialog answered meanwhile runs the event loop: a transfer may have begun.
  if (transfer_.Running()) return;
  const std::string failure = MakeNewImage(NativePath(name), sizeKb, labelBytes, exists);
  if (!failure.empty()) {
    AddLine(NewImageFailedLine(QString::fromUtf8(failure)));
    return;
  }
  OpenImage(name);
  AddLine(NewImageDoneLine(sizeKb));
}

bool TForm1::CanAddToImage() const {
  // Two characters ending in ":" name a drive, whose image is read anew each time it is opened.
  const bool drive = ImagePath.size() == 2 && ImagePath[1] == ':';
  return LoadResult == LoadedRaw && !drive && QFileInfo(ImagePath).isFile();
}

void TForm1::AskAboutDrop(const QList<QUrl>& Urls) {
  if (transfer_.Running() || !CanAddToImage()) return;
  InfoDlg().CustomCaptions = {QString::fromUtf8("取消"), DropOpenButton(), DropAddButton(), QString()};
  const int answer =
      InfoDlg().MessageBox(DropQuestion(), QString::fromUtf8("提示"), CustomButtons | MbIconQuestion | DefaultSlotAdd);
  if (transfer_.Running()) return;
  if (answer == DropOpen) OpenDropped(Urls);
  if (answer == DropAdd) AddDropped(Urls);
}

void TForm1::OpenDropped(const QList<QUrl>& Urls) {
  Memo1->clear();
  // Whole names: a long path must not open some other file.
  for (const QUrl& url : Urls) AddLine(url.toLocalFile());
  OpenImage(Urls.last().toLocalFile());
}

void TForm1::AddDropped(const QList<QUrl>& Urls) {
  TAddToImage result;
  {
    // No transfer, open or other drop while the damage question is open or the image is written.
    const TTransferGuard::TLock transfer = transfer_.Acquire();
    if (!transfer) return;
    std::vector<std::string> sources;
    for (const QUrl& url : Urls) sources.push_back(NativePath(url.toLocalFile()));
    result = AddToImage(NativePath(ImagePath), sources, [](const std::string& damage) {
      return InfoDlg().MessageBox(DamagedImageQuestion(QString::fromUtf8(damage)), QString::fromUtf8("提示"),
                                  MbYesNo | MbIconExclamation) == IdYes;
    });
  }
  if (!result.Error.empty()) {
    AddLine(AddFailedLine(QString::fromUtf8(result.Error)));
    return;
  }
  // The listing of the image as it is now, then what went into it.
  OpenImage(ImagePath);
  for (const TAddedSource& added : result.Added) {
    const QString name = QString::fromUtf8(added.Name);
    AddLine(added.IsFolder ? AddedFolderLine(name, added.Files, added.Bytes) : AddedFileLine(name, added.Bytes));
  }
}

}  // namespace dravik
