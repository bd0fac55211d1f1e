// TForm1: the program's one window - the skinned frame, the log, the progress bar and the
// command buttons - with the open command, the disk report, the disk, save and extract commands,
// the new-image command, dropped files (opened, or added to the open image) and the start-up work.
#pragma once

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStringList>
#include <QToolButton>
#include <QUrl>
#include <QWidget>
#include <vector>

#include "app/Association.h"
#include "app/FileChoosers.h"
#include "app/TransferGuard.h"
#include "rescue/SectorState.h"
#include "session/FloppyImg.h"
#include "skin/KvBtn.h"
#include "skin/KvButton.h"
#include "skin/KvForm.h"
#include "skin/KvLabel.h"

namespace dravik {

class TFileBrowserForm;
class TSectorMapForm;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Arguments: the command line after the program name. Choosers and association folders can be
  // given for tests; by default Qt's dialogs and the user's XDG folders are used.
  explicit TForm1(const QStringList& Arguments, TFileChoosers Choosers = QtFileChoosers(),
                  TAssociationFolders Folders = DefaultAssociationFolders());

  void AddLine(const QString& Text);
  void OpenImage(const QString& Path);
  void ShowDiskInfo();

  // Handlers.
  void FormCreate(const QStringList& Arguments);
  void ButtonLoadImgClick();
  void ButtonLoadDiskClick();
  void ButtonWriteDiskClick();
  void ButtonSaveImgClick();
  void ButtonExtractClick();
  void kvBtn1Click();
  void SpeedButton1Click();
  void kvLabel1Click();
  // "新建镜像": a size and label, then where to write the blank image; the image is then opened.
  void ButtonNewImgClick();

  // The sector map of the last transfer, else of the map beside the image, in its own window.
  void ShowSectorMap();
  // After a transfer with failures: a log line that opens the sector map when double-clicked.
  void OfferSectorMap();
  // The states of the last read or write as the transfer reported them, or of the archive image
  // opened since (its map beside it, else the states it recorded); empty when none were kept.
  SectorStates TransferStates;
  TSectorMapForm* SectorMapForm() const { return sectorMap_; }

  // "文件浏览": the files of the image in their own window, which follows every image loaded here.
  void ShowFileBrowser();
  TFileBrowserForm* FileBrowser() const { return fileBrowser_; }
  // "文件信息": the image's digests and counts of files, deleted entries and damaged files; the
  // deleted entries listed in the log when asked.
  void ShowImageInfo();

  // The window's state, read by tests.
  QString ImagePath;
  int LoadResult = 0;
  bool TransferRunning() const { return transfer_.Running(); }
  // Written sectors are read back and compared (no control turns it off; tests may).
  bool VerifyWrites = true;

  // Controls.
  TkvForm* kvForm1;
  TkvBtn* kvBtn1;
  QToolButton* SpeedButton1;
  TkvLabel* kvLabel1;
  QPlainTextEdit* Memo1;
  QProgressBar* ProgressBar1;
  QGroupBox* GroupBox1;
  TkvButton* ButtonLoadImg;
  TkvButton* ButtonLoadDisk;
  QGroupBox* GroupBox2;
  TkvButton* ButtonExtract;
  TkvButton* ButtonWriteDisk;
  TkvButton* ButtonSaveImg;
  QToolButton* ButtonSectorMap;
  QToolButton* ButtonNewImg;
  QToolButton* ButtonBrowser;
  QToolButton* ButtonImageInfo;
  QPlainTextEdit* MemoHelp;
  TFloppyImg FloppyImg1;

  // The address the link label opens (the setting "HomePage").
  QString HomePage;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void FloppyImg1TestInfo(const std::string& testInfo);
  void FloppyImg1DiskIOCallBack(int32_t Pos, int32_t Max);
  void FloppyImg1Erro(uint32_t SectorIndex, uint32_t ErrorCode, const std::string& ErrorInfo, bool& ProcessContinue);
  // While a disk transfer runs no other command, drop or open acts on FloppyImg1: the controls
  // follow the transfer guard.
  void SetTransferRunning(bool Running);
  // The end of a read's log: failed sectors, sectors still unread, and success or where it stopped.
  void LogReadEnd(const SectorStates& States);
  // The sector map's small control beside the help button, and the log's double click.
  void SetUpSectorMap();
  // The new-image control beside the sector map's, and its shortcut.
  void SetUpAuthoring();
  // The file browser's small control beside the new-image one, its shortcut, and the log's
  // double click on the "Loaded..." line.
  void SetUpFileBrowser();
  // The image information's small control beside the file browser's, and its shortcut.
  void SetUpImageInfo();
  // After an image was loaded (or none is): the browser, when open, shows what is loaded now, with
  // the states of the read that made it (else the map beside it).
  void FollowImage(const SectorStates& ReadStates = {});
  void ShowInBrowser(const SectorStates& ReadStates);
  // Whether dropped files can be added to the open image: a raw image file, not a drive.
  bool CanAddToImage() const;
  // After a drop on an open image (once the drop is over): add the files, open the last as an
  // image, or nothing, as the user answers.
  void AskAboutDrop(const QList<QUrl>& Urls);
  void OpenDropped(const QList<QUrl>& Urls);
  void AddDropped(const QList<QUrl>& Urls);

  TFileChoosers choosers_;
  TAssociationFolders folders_;
  // Held by every command that can start a whole-disk transfer (a path such as "A:" names a drive).
  TTransferGuard transfer_{[this](bool Running) { SetTransferRunning(Running); }};
  std::vector<uint32_t> failedSectors_;
  int64_t stoppedAt_ = -1;        // the sector whose failure ended the last transfer
  uint32_t sectorsNotRead_ = 0;   // left by the last read, for the offer to read them again
  QString readImage_;             // the image that TransferStates describe, when a read made it
  TSectorMapForm* sectorMap_ = nullptr;
  TFileBrowserForm* fileBrowser_ = nullptr;
  // After an opening: the archive's states become the map's, and leave it with the next opening.
  void TakeArchiveStates(const QString& Path);
  bool statesOfArchive_ = false;
  uint32_t linesUnseen_ = 0;      // log lines added since the window last processed its messages
};

}  // namespace dravik
