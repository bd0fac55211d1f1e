// TFileBrowserForm: the window "文件浏览" - the files of the main window's image as a tree in the
// skinned frame, a filter, the damaged ones in red, and the commands that take files out (extract,
// open, drag) and change the disk (add by dropping, new folder, delete, rename).
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/BrowserImage.h"
#include "app/DirTreeModel.h"
#include "app/FileChoosers.h"
#include "rescue/SectorState.h"
#include "skin/KvButton.h"
#include "skin/KvForm.h"

namespace dravik {

class TFileBrowserForm;

// The tree: files dragged out as extracted copies, files from the desktop dropped into a folder.
class TDirTreeView : public QTreeView {
  Q_OBJECT

 public:
  explicit TDirTreeView(TFileBrowserForm* Form);

 protected:
  void startDrag(Qt::DropActions Actions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  TFileBrowserForm* form_;
};

class TFileBrowserForm : public QWidget {
  Q_OBJECT

 public:
  explicit TFileBrowserForm(QWidget* Owner = nullptr, TFileChoosers Choosers = QtFileChoosers());
  ~TFileBrowserForm() override;

  // Shows the image at Path (native; " " or empty: none) with States as its map (empty: the map
  // beside the image, if any); Changeable false keeps every change out. Folders that were open
  // stay open where they still exist.
  void ShowImage(const QString& Path, const SectorStates& States = {}, bool Changeable = true);
  // Shows the window beside its owner, brought up.
  void Present();

  // The nodes selected in the tree, in the tree's order.
  std::vector<const TDirTreeNode*> SelectedNodes() const;
  // "解压所选...": the selection into a chosen folder.
  void ExtractSelected();
  // Extracts the nodes into a new private folder; their copies' URLs, or empty with the log told why.
  QList<QUrl> ExtractedCopies(const std::vector<const TDirTreeNode*>& Nodes);
  // A file opened with the desktop's program for its type (an extracted copy).
  void OpenNode(const TDirTreeNode& Node);
  // "属性": the facts of one node in the message dialog's viewer.
  void ShowProperties();
  QString PropertiesText(const TDirTreeNode& Node);
  void NewFolder();
  void DeleteSelected();
  void RenameSelected();
  // Files and folders of the host added into Folder (nullptr: the root).
  void AddFiles(const TDirTreeNode* Folder, const QList<QUrl>& Urls);
  void ApplyFilter();
  // Deleted entries shown among the live ones, greyed, or not.
  void ShowDeleted(bool Show);

  // The main window's hooks: whether a transfer holds the window (then nothing here runs), a log
  // line for the main window, and the image changed here (the main window loads it again).
  std::function<bool()> Busy;
  std::function<void(const QString& Line)> Log;
  std::function<void()> ImageChanged;
  // How a file is handed to the desktop (tests replace it).
  std::function<bool(const QUrl& Url)> OpenUrl;
  // Asked before a delete and about a damaged image (tests replace it): true goes on.
  std::function<bool(const QString& Question)> Confirm;
  // Asked for a name (new folder, rename): false when the user cancels (tests replace it).
  std::function<bool(const QString& Caption, QString& Name)> AskName;

  TBrowserImage& Image() { return image_; }
  TDirTreeModel* Model() const { return model_; }

  TkvForm* kvForm1;
  QLineEdit* FilterEdit;
  QCheckBox* OnlyDamagedBox;
  QCheckBox* ShowDeletedBox;
  TDirTreeView* Tree;
  TkvButton* ButtonExtract;
  TkvButton* ButtonProperties;
  TkvButton* ButtonNewFolder;
  TkvButton* ButtonDelete;
  TkvButton* ButtonRename;
  QLabel* StatusLabel;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Layout();
  void UpdateStatus();
  void UpdateCommands();
  bool Idle() const;
  void Say(const QString& Line);
  // After a change: the image again, shown with the folders that were open.
  void AfterChange(const std::string& Error, const QString& What);
  QStringList ExpandedPaths() const;
  void ExpandPaths(const QStringList& Paths);
  void PlaceBesideOwner();
  QString PrivateFolder();
  // Live and deleted nodes of a selection apart; the deleted ones that are overwritten told and left out.
  void SplitSelection(const std::vector<const TDirTreeNode*>& Nodes, std::vector<const TDirTreeNode*>& Live,
                      std::vector<const TDirTreeNode*>& Deleted);
  // Extracts the live nodes and recovers the deleted ones into folder; the reports summed.
  TExtractReport TakeOut(const std::vector<const TDirTreeNode*>& Nodes, const QString& Folder);

  TFileChoosers choosers_;
  TBrowserImage image_;
  TDirTreeModel* model_;
  QString imagePath_;
  SectorStates states_;
  std::unique_ptr<QTemporaryDir> private_;  // extracted copies for opening and dragging
  int copies_ = 0;
};

}  // namespace dravik
