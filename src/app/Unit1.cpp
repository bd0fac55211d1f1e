// TForm1: the program's one window - the skinned frame, the log, the progress bar and the
// command buttons - with the open command, the disk report, the disk, save and extract commands,
// the new-image command, dropped files (opened, or added to the open image) and the start-up work.
#include "app/Unit1.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QScrollBar>
#include <QSettings>
#include <QUrl>

#include "drive/SectorErrorLog.h"
#include "platform/FileCopy.h"
#include "platform/GbkText.h"
#include "platform/LoopBacking.h"
#include "platform/SameFile.h"
#include "app/DocumentationUrl.h"
#include "app/ExtractLog.h"
#include "app/FileBrowserForm.h"
#include "app/FloppyTransfers.h"
#include "rescue/DamageReport.h"
#include "rescue/DamageVolume.h"
#include "app/WindowTexts.h"
#include "session/OpenImageLog.h"
#include "skin/KvInfoDlg.h"
#include "skin/SkinFont.h"

namespace dravik {

namespace {
constexpr TColor ControlColor = 14671839;  // 0xDFDFDF
const char* const OpenFilter = "软盘镜像（*.img）|*.img|档案镜像（*.imd *.td0 *.cqm）|*.imd *.td0 *.cqm|所有文件|*.*";
const char* const SaveFilter = "软盘镜像|*.img|其他文件|*.*";

QString T(const char* utf8) { return QString::fromUtf8(utf8); }
std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromGbk(const std::string& gbk) { return QString::fromUtf8(GbkToUtf8(gbk)); }

TkvButton* CommandButton(QWidget* parent, const char* caption, int x, int y, int w) {
  auto* button = new TkvButton(parent);
  button->setText(QString::fromUtf8(caption));
  button->setGeometry(x, y, w, 25);
  button->SetColor(ControlColor);
  return button;
}

QGroupBox* Group(QWidget* parent, const char* caption, QRect geometry) {
  auto* group = new QGroupBox(QString::fromUtf8(caption), parent);
  group->setGeometry(geometry);
  QPalette p = group->palette();
  p.setColor(QPalette::Window, ToQColor(ControlColor));
  group->setPalette(p);
  group->setAutoFillBackground(true);
  return group;
}
}  // namespace

TForm1::TForm1(const QStringList& Arguments, TFileChoosers Choosers, TAssociationFolders Folders)
    : choosers_(std::move(Choosers)), folders_(std::move(Folders)) {
  setWindowTitle("Dravik");
  setFont(SkinFont());
  setGeometry(386, 213, 493, 309);
  setFixedSize(493, 309);
  QPalette face = palette();
  face.setColor(QPalette::Window, ToQColor(clBtnFace));
  setPalette(face);

  kvForm1 = new TkvForm(this, biSystemMenu | biMinimize);
  kvForm1->SetCaption("Dravik");
  kvForm1->SetSizeable(false);
  kvForm1->Loaded();

  kvBtn1 = new TkvBtn(this);
  kvBtn1->setGeometry(7, 5, 22, 17);
  TPictureListItem& about = kvBtn1->PictureList().Add();
  TKVBitmap picture;
  picture.LoadFromBitmap(QImage(":/skin/aboutButton.bmp"));
  about.SetPicture(&picture);
  about.SetTransparent(true);
  about.SetDispMode(dmCenter);
  about.SetOffset("(0,0,0,0)");
  kvBtn1->SetBorderStyle(cbsFlat);
  kvBtn1->SetTransparent(true);
  kvBtn1->SetPictureIndex(0);
  kvBtn1->SetColor(ControlColor);
  kvBtn1->OnClick = [this](QObject*) { kvBtn1Click(); };

  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setGeometry(435, 7, 17, 17);
  SpeedButton1->setText("?");
  SpeedButton1->setToolTip(T("帮助..."));
  SpeedButton1->setAutoRaise(true);
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });

  HomePage = QSettings("Dravik", "Dravik").value("HomePage", DocumentationUrl()).toString();
  kvLabel1 = new TkvLabel(this);
  kvLabel1->setGeometry(428, 291, 60, 13);
  kvLabel1->setText("Morlenne");
  kvLabel1->setCursor(Qt::PointingHandCursor);
  kvLabel1->setToolTip(HomePage);
  kvLabel1->setStyleSheet("color: blue; background: transparent");
  kvLabel1->OnMouseEnter = [this](QObject*) { kvLabel1->setStyleSheet("color: red; background: transparent"); };
  kvLabel1->OnMouseLeave = [this](QObject*) { kvLabel1->setStyleSheet("color: blue; background: transparent"); };
  kvLabel1->OnClick = [this](QObject*) { kvLabel1Click(); };

  Memo1 = new QPlainTextEdit(this);
  Memo1->setGeometry(135, 30, 355, 259);
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setPlainText(InitialLogText());

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setGeometry(8, 292, 415, 11);
  ProgressBar1->setRange(0, 29);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);

  GroupBox1 = Group(this, "读盘", QRect(8, 34, 120, 105));
  ButtonLoadImg = CommandButton(GroupBox1, "读取镜像文件", 15, 26, 89);
  ButtonLoadDisk = CommandButton(GroupBox1, "读取软盘介质", 15, 64, 90);
  GroupBox2 = Group(this, "写盘", QRect(8, 150, 120, 139));
  ButtonExtract = CommandButton(GroupBox2, "解压到文件...", 16, 62, 89);
  ButtonWriteDisk = CommandButton(GroupBox2, "写入软磁盘", 16, 24, 89);
  ButtonSaveImg = CommandButton(GroupBox2, "保存镜像文件", 16, 99, 89);
  connect(ButtonLoadImg, &QPushButton::clicked, this, [this] { ButtonLoadImgClick(); });
  connect(ButtonLoadDisk, &QPushButton::clicked, this, [this] { ButtonLoadDiskClick(); });
  connect(ButtonExtract, &QPushButton::clicked, this, [this] { ButtonExtractClick(); });
  connect(ButtonWriteDisk, &QPushButton::clicked, this, [this] { ButtonWriteDiskClick(); });
  connect(ButtonSaveImg, &QPushButton::clicked, this, [this] { ButtonSaveImgClick(); });

  MemoHelp = new QPlainTextEdit(this);
  MemoHelp->setGeometry(168, 152, 769, 81);
  MemoHelp->setReadOnly(true);
  MemoHelp->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoHelp->setPlainText(HelpText());
  MemoHelp->hide();

  FloppyImg1.TestInfo = [this](TFloppyImg*, const std::string& line) { FloppyImg1TestInfo(line); };
  FloppyImg1.DiskIOCallBack = [this](TFloppyImg*, int32_t pos, int32_t max, bool) { FloppyImg1DiskIOCallBack(pos, max); };
  FloppyImg1.OnErro = [this](TFloppyImg*, uint32_t sector, uint32_t code, const std::string& text, bool& goOn) {
    FloppyImg1Erro(sector, code, text, goOn);
  };
  FloppyImg1.ProcessMessages = [this] { transfer_.ProcessMessages(); };

  SetUpSectorMap();
  SetUpAuthoring();
  SetUpFileBrowser();
  SetUpImageInfo();
  FormCreate(Arguments);
}

void TForm1::FormCreate(const QStringList& Arguments) {
  ImagePath = " ";
  QGuiApplication::setApplicationDisplayName(windowTitle());
  MemoHelp->resize(700, 480);
  setAcceptDrops(true);
  if (!Arguments.isEmpty()) {
    OpenImage(Arguments.first());
    return;
  }
  WriteAssociation(QCoreApplication::applicationFilePath(), folders_);
}

void TForm1::AddLine(const QString& Text) {
  QString text = Text;
  text.replace("\r\n", "\n");
  Memo1->appendPlainText(text);
}

void TForm1::OpenImage(const QString& Path) {
  const TTransferGuard::TLock transfer = transfer_.Acquire();
  if (!transfer) return;
  Memo1->clear();
  ImagePath = Path;
  std::string imagePath;
  LoadResult = OpenImageWithLog(FloppyImg1, NativePath(Path), imagePath, [this](const std::string& line) {
    AddLine(FromGbk(line));
  });
  if (LoadResult > LoadedRaw) ImagePath = QFile::decodeName(QByteArray::fromStdString(imagePath));
  TakeArchiveStates(Path);
  FollowImage();
}

void TForm1::ShowDiskInfo() {
  for (const std::string& line : BootReportLines(FloppyImg1.Boot)) AddLine(FromGbk(line));
}

void TForm1::FloppyImg1TestInfo(const std::string& testInfo) {
  AddLine(FromGbk(testInfo));
  // The listing of a large tree takes long: every so many lines the window shows them and answers,
  // as between the chunks of a transfer, while the transfer guard keeps every command out.
  constexpr uint32_t LinesBetweenMessages = 256;
  if (++linesUnseen_ < LinesBetweenMessages) return;
  linesUnseen_ = 0;
  transfer_.ProcessMessages();
}

void TForm1::FloppyImg1DiskIOCallBack(int32_t Pos, int32_t Max) {
  ProgressBar1->setMaximum(Max);
  ProgressBar1->setValue(Pos);
}

void TForm1::FloppyImg1Erro(uint32_t SectorIndex, uint32_t ErrorCode, const std::string& ErrorInfo,
                            bool& ProcessContinue) {
  AddLine(FromGbk(SectorErrorLine(SectorIndex, ErrorCode, ErrorInfo)));
  failedSectors_.push_back(SectorIndex);
  ProcessContinue = GoesOnAfterSectorError(ErrorCode);
  if (!ProcessContinue) stoppedAt_ = SectorIndex;
}

void TForm1::SetTransferRunning(bool Running) {
  for (TkvButton* button : {ButtonLoadImg, ButtonLoadDisk, ButtonExtract, ButtonWriteDisk, ButtonSaveImg})
    button->setEnabled(!Running);
  ButtonNewImg->setEnabled(!Running);
  ButtonBrowser->setEnabled(!Running);
  ButtonImageInfo->setEnabled(!Running);
  if (fileBrowser_ != nullptr) fileBrowser_->setEnabled(!Running);
  setAcceptDrops(!Running);
}

void TForm1::ButtonLoadImgClick() {
  const QString path = choosers_.OpenFile(this, T(OpenFilter));
  if (!path.isEmpty()) OpenImage(path);
}

void TForm1::ButtonLoadDiskClick() {
  const TTransferGuard::TLock transfer = transfer_.Acquire();
  if (!transfer) return;
  // A read that left sectors unread can be completed in the same image instead of begun again;
  // Enter takes that, since beginning again replaces the sectors already recovered.
  bool resume = false;
  if (sectorsNotRead_ > 0 && CanResumeFloppy(FloppyImg1))
    resume = InfoDlg().MessageBox(T("上次读盘有%1个扇区未能读出，是否只重读这些扇区到同一镜像？").arg(sectorsNotRead_),
                                  T("提示"), MbYesNo | MbIconQuestion | MbDefButton2) == IdYes;
  ImagePath = " ";
  failedSectors_.clear();
  stoppedAt_ = -1;
  TFloppyRead floppy = ReadFloppy(FloppyImg1, resume);
  // Nothing of the disk in the drive could be compared with the image: only the user can say.
  if (floppy.Unconfirmed &&
      InfoDlg().MessageBox(T("无法确认驱动器中的软盘就是上次读取的那张，仍然重读并合并到同一镜像吗？"), T("提示"),
                           MbYesNo | MbIconQuestion | MbDefButton2) == IdYes)
    floppy = ReadFloppy(FloppyImg1, true, true);
  if (floppy.Read) {
    Memo1->clear();
    ImagePath = QFile::decodeName(QByteArray::fromStdString(FloppyImg1.TempImagePath));
    LoadResult = FloppyImg1.LoadImage(NativePath(ImagePath));
    if (LoadResult > 0) {
      FloppyImg1.ListTree(FloppyImg1.Root.get());
      ShowDiskInfo();
    }
    CloseHandle(FloppyImg1.ImageHandle);
    FloppyImg1.ImageHandle = NoHandle;
    TransferStates = floppy.States;
    readImage_ = ImagePath;
    LogReadEnd(floppy.States);
    FollowImage(floppy.States);
  } else if (floppy.AnotherDisk) {
    AddLine(T("驱动器中的软盘不是上次读取的那张，没有重读任何扇区"));
  } else if (floppy.Unconfirmed) {
    AddLine(T("无法确认驱动器中的软盘，没有重读任何扇区"));
  } else if (floppy.Busy) {
    AddLine(T("另一个读盘正在使用工作文件夹，请稍后再试"));
  } else if (!floppy.Refusal.empty()) {
    AddLine(QString::fromUtf8(floppy.Refusal.c_str()));
  } else {
    AddLine(T("软盘读取失败，请检查是否其他进程在访问软盘！"));
    if (!resume) {
      sectorsNotRead_ = 0;
      TransferStates.clear();
    }
  }
  ProgressBar1->setValue(0);
}

void TForm1::LogReadEnd(const SectorStates& States) {
  // The sectors that failed stay visible: clearing the log took their lines away. A first FAT
  // sector taken from the second copy holds the disk's data all the same.
  if (!failedSectors_.empty()) {
    QStringList numbers;
    for (uint32_t s : failedSectors_)
      numbers << QString::number(s) + (s < States.size() && States[s] == SectorState::Repaired ? T("(已修复)") : "");
    AddLine(T("Error: 扇区 ") + numbers.join(", ") + QString(" (%1)").arg(failedSectors_.size()));
    OfferSectorMap();
  }
  sectorsNotRead_ = SectorsNotRead(States);
  if (sectorsNotRead_ > 0) {
    // Read as `damage` reads it, in a session of its own: FloppyImg1 keeps the volume shown, and a
    // disk whose sector 0 failed has a layout that its FATs may still tell.
    TFloppyImg probe;
    TDamageReport report;
    if ((LoadResult == LoadedRaw || LoadResult == LoadNothing) &&
        FindDamageOfImageFile(probe, NativePath(ImagePath), States, report))
      for (const std::string& line : DamagedFileLines(report)) AddLine(FromGbk(line));
    AddLine(T("%1个扇区未能读出，再按“读取软盘介质”可只重读这些扇区").arg(sectorsNotRead_));
  }
  if (stoppedAt_ >= 0) {
    const qint64 sectors = QFileInfo(ImagePath).size() / 512;
    AddLine(T("读盘在扇区%1中止，镜像共%2个扇区").arg(stoppedAt_).arg(sectors));
    return;
  }
  AddLine("Floppy disk read success!");
}

void TForm1::ButtonWriteDiskClick() {
  const TTransferGuard::TLock transfer = transfer_.Acquire();
  if (!transfer) return;
  if (ImagePath.size() <= 1) {
    InfoDlg().ShowInfo(T("请先读取磁盘或者文件"));
    return;
  }
  int error = 0;
  THandle file = OpenForReading(NativePath(ImagePath), &error);
  if (file <= 0) {
    InfoDlg().ShowInfo(T("无法打开") + ImagePath);
    ProgressBar1->setValue(0);
    return;
  }
  // A drive that names the image itself (or the file it was converted from), or a loop device over
  // it, would be written with what is being read from it.
  bool itself = false;
  for (const TFileId& drive : {FileIdOf(DrivePath('A')), LoopBackingFile(DrivePath('A'))})
    itself = itself || drive.Matches(FileIdOf(file)) || drive.Matches(FloppyImg1.LoadedFile);
  if (itself) {
    CloseHandle(file);
    InfoDlg().ShowInfo(T("软盘驱动器指向的就是要写入的镜像文件，未写入"));
    return;
  }
  failedSectors_.clear();
  const TFloppyWrite result = WriteFloppy(
      FloppyImg1, file, VerifyWrites,
      [this] {
        ProgressBar1->setValue(0);
        AddLine(T("正在校验写入的扇区..."));
      },
      [this](const std::string& line) { AddLine(FromGbk(line)); });
  // Sectors let pass by the error rule did not reach the disk, and sectors that do not read back
  // as written are not on it: neither is a success.
  QString text = T("写盘失败!");
  if (result.Written && failedSectors_.empty()) {
    if (!result.Mismatch.empty() || !result.Unreadable.empty()) {
      auto list = [](const char* what, const std::vector<uint32_t>& sectors) {
        QStringList numbers;
        for (uint32_t s : sectors) numbers << QString::number(s);
        return sectors.empty() ? QString() : T(what) + numbers.join(", ") + QString(" (%1)").arg(sectors.size());
      };
      text = T("写盘失败!") + list(" 校验不符: 扇区 ", result.Mismatch) + list(" 无法读回: 扇区 ", result.Unreadable);
    } else if (!VerifyWrites) {
      text = T("写盘成功!");
    } else if (result.Verified) {
      text = T("写盘成功，校验无误!");
    }
  }
  InfoDlg().ShowInfo(text);
  TransferStates = result.States;
  // What a write failed on is the floppy's, not the image's.
  readImage_.clear();
  if (!failedSectors_.empty() || !result.Mismatch.empty() || !result.Unreadable.empty()) OfferSectorMap();
  CloseHandle(file);
  ProgressBar1->setValue(0);
}

void TForm1::ButtonSaveImgClick() {
  if (transfer_.Running()) return;
  if (ImagePath.size() <= 1) {
    InfoDlg().ShowInfo(T("请先读取磁盘或者文件"));
    return;
  }
  int selected = 0;
  QString name = choosers_.SaveFile(this, T(SaveFilter), selected);
  if (name.isEmpty()) return;
  const QString fileName = name.mid(name.lastIndexOf('/') + 1);
  if (!fileName.contains('.') && selected == 0) name += ".img";
  // The same file under another spelling, a link or a hard link is the current image too.
  if (name == ImagePath || IsSameFile(NativePath(name), NativePath(ImagePath))) {
    InfoDlg().MessageBox(T("无法写入正在使用中的文件 ") + name, T("提示"), MbIconExclamation);
    return;
  }
  if (QFileInfo::exists(name) && InfoDlg().MessageBox(T("是否覆盖") + name, T("提示"), MbOkCancel) != IdOk) return;
  const std::string failure = CopyImageFile(NativePath(ImagePath), NativePath(name));
  if (!failure.empty()) {
    InfoDlg().MessageBox(QString::fromUtf8(failure.c_str()), T("提示"), MbIconStop);
    return;
  }
  InfoDlg().ShowInfo(T("文件保存完毕!"));
}

void TForm1::ButtonExtractClick() {
  // The image path can name a drive: loading it again reads the whole disk.
  const TTransferGuard::TLock transfer = transfer_.Acquire();
  if (!transfer) return;
  if (ImagePath.size() <= 1) {
    InfoDlg().ShowInfo(T("请先读取磁盘或者文件"));
    return;
  }
  const QString folder = choosers_.ChooseFolder(this, T("选择源目录"));
  if (folder.isEmpty()) return;
  FloppyImg1.LoadImage(NativePath(ImagePath));
  // Each node passed over is logged as it happens, not once the whole tree is done.
  FloppyImg1.OnPassedOver = [this](const TPassedOver& node) {
    AddLine(PassedOverLine(node));
    if (FloppyImg1.ProcessMessages) FloppyImg1.ProcessMessages();
  };
  FloppyImg1.ExtractTree(FloppyImg1.Root.get(), NativePath(folder));
  FloppyImg1.OnPassedOver = nullptr;
  for (const QString& line : ExtractLogLines(FloppyImg1.LastExtract, folder)) AddLine(line);
  CloseHandle(FloppyImg1.ImageHandle);
  FloppyImg1.ImageHandle = NoHandle;
  InfoDlg().ShowInfo(ExtractDoneText(FloppyImg1.LastExtract));
}

void TForm1::kvBtn1Click() { InfoDlg().ShowInfo(AboutText()); }

void TForm1::SpeedButton1Click() { InfoDlg().ShowMemo(MemoHelp, T("帮助")); }

void TForm1::kvLabel1Click() { QDesktopServices::openUrl(QUrl(HomePage)); }

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!transfer_.Running() && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  if (transfer_.Running()) return;
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty()) return;
  event->acceptProposedAction();
  if (!CanAddToImage()) return OpenDropped(urls);
  // The question waits until the drop is over: the program the files came from is not held
  // while the user answers.
  QMetaObject::invokeMethod(this, [this, urls] { AskAboutDrop(urls); }, Qt::QueuedConnection);
}

}  // namespace dravik
