// The main window's way to the file browser: a small control beside the new-image one (Ctrl+B),
// a double click on the log's "Loaded..." line, and the browser kept on the image loaded here.
#include <QFile>
#include <QShortcut>

#include "app/FileBrowserForm.h"
#include "app/LogDoubleClick.h"
#include "app/Unit1.h"
#include "rescue/ResumeRead.h"

namespace dravik {

void TForm1::SetUpFileBrowser() {
  ButtonBrowser = new QToolButton(this);
  ButtonBrowser->setGeometry(378, 7, 17, 17);
  ButtonBrowser->setText("F");
  ButtonBrowser->setToolTip(QString::fromUtf8("文件浏览... (Ctrl+B)"));
  ButtonBrowser->setAutoRaise(true);
  connect(ButtonBrowser, &QToolButton::clicked, this, [this] { ShowFileBrowser(); });
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), this);
  connect(shortcut, &QShortcut::activated, this, [this] {
    if (ButtonBrowser->isEnabled()) ShowFileBrowser();
  });
  new TLogDoubleClick(Memo1, [this](const QString& line) {
    if (line.startsWith("Loaded... ")) ShowFileBrowser();
  });
}

void TForm1::ShowFileBrowser() {
  if (transfer_.Running()) return;
  const bool made = fileBrowser_ == nullptr;
  if (made) {
    fileBrowser_ = new TFileBrowserForm(this, choosers_);
    fileBrowser_->Busy = [this] { return transfer_.Running(); };
    fileBrowser_->Log = [this](const QString& line) { AddLine(line); };
    // A change made in the browser: the window lists the image as it is now, and the browser follows.
    fileBrowser_->ImageChanged = [this] { OpenImage(ImagePath); };
  }
  if (made || !fileBrowser_->isVisible()) ShowInBrowser({});
  fileBrowser_->Present();
}

void TForm1::FollowImage(const SectorStates& ReadStates) {
  if (fileBrowser_ != nullptr && fileBrowser_->isVisible()) ShowInBrowser(ReadStates);
}

void TForm1::ShowInBrowser(const SectorStates& ReadStates) {
  QString path = LoadResult > 0 ? ImagePath : QString();
  // A drive's name would read the disk again: the browser shows the image its read left.
  if (path.size() == 2 && path[1] == ':') path = QFile::decodeName(QByteArray::fromStdString(WorkingDiskImage(FloppyImg1)));
  // An archive's own states are its map, as the sector map shows them.
  const SectorStates& states = ReadStates.empty() && statesOfArchive_ ? TransferStates : ReadStates;
  // Files go into the image the window has open, never into a converted copy of it.
  fileBrowser_->ShowImage(path, states, CanAddToImage());
}

}  // namespace dravik
