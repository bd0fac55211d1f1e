// TFileBrowserForm: the window "文件浏览" - the files of the main window's image as a tree in the
// skinned frame, a filter, the damaged ones in red, and the commands that take files out (extract,
// open, drag) and change the disk (add by dropping, new folder, delete, rename).
#include "app/FileBrowserForm.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSettings>
#include <QShortcut>
#include <algorithm>
#include <set>

#include "app/ExtractLog.h"
#include "app/WindowPlacement.h"
#include "app/WindowTexts.h"
#include "catalog/Digests.h"
#include "fat/ExtractName.h"
#include "fat/Listing.h"
#include "platform/GbkText.h"
#include "platform/VisibleText.h"
#include "rescue/DamageReport.h"
#include "rescue/Mapfile.h"
#include "skin/KvChoiceDlg.h"
#include "skin/KvInfoDlg.h"
#include "skin/SkinFont.h"

namespace dravik {

namespace {
// Layout constants, traced through Layout for the default 620 by 460 window: the filter row starts
// at BarHeight + Margin / 2 = 34, and the tree starts at 34 + 22 + 4 = 60. The status line's top
// is 460 - 8 - 16 = 436, the buttons' top is 436 - 4 - 25 = 407, so the tree gets 407 - 4 - 60 =
// 343 pixels.
constexpr int Margin = 8;
constexpr int BarHeight = 30;
constexpr int RowHeight = 22;
constexpr int ButtonHeight = 25;
// DefaultSize is used when no size was saved; SmallestSize is both the window's minimum and the
// floor a saved size is raised to.
constexpr QSize DefaultSize(620, 460);
constexpr QSize SmallestSize(420, 260);
constexpr TColor FaceColor = 0xDFDFDF;
// Key under QSettings("Dravik", "Dravik"): written in closeEvent and read back in the constructor.
const char* const SizeSetting = "FileBrowser/Size";
// More matches than this are not all opened out, nor folders deeper than this: the tree would take
// long to lay out (and lays out open folders within open folders by recursion).
constexpr size_t MostMatchesExpanded = 200;
// Bounds how many folders above one match are opened, counted from the root.
constexpr size_t MostLevelsExpanded = 64;

QString T(const char* utf8) { return QString::fromUtf8(utf8); }
// QFile::encodeName gives the local 8-bit form of a path, which is what the image's open, extract
// and add calls take.
std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }
// Control characters are made visible while the text is still GBK, and only then is it decoded.
QString FromGbk(const std::string& gbk) { return QString::fromUtf8(GbkToUtf8(VisibleControls(gbk))); }

// The C locale prints plain digits, so byte counts read the same whatever the user's locale.
QString Bytes(uint64_t n) { return QLocale::c().toString(static_cast<qulonglong>(n)); }

// "2-5, 9, 12-13": the clusters of a chain as runs.
QString ClusterRuns(const std::vector<uint16_t>& chain) {
  QStringList runs;
  for (size_t i = 0; i < chain.size();) {
    size_t j = i;
    while (j + 1 < chain.size() && chain[j + 1] == chain[j] + 1) ++j;
    runs << (i == j ? QString::number(chain[i]) : QString("%1-%2").arg(chain[i]).arg(chain[j]));
    // Continues at the first cluster after the run just written.
    i = j + 1;
  }
  return runs.join(", ");
}

// The path of a node from the root, by its names, for finding it again in a new tree.
QString PathKey(const TDirTreeNode& node) { return QString::fromStdString(NodePath(node, '\\')); }

// "MD5", "SHA-1", "SHA-256", as the window's 文件信息 names them.
QString DigestTitle(TDigestKind kind) {
  switch (kind) {
    case TDigestKind::Md5: return "MD5";
    case TDigestKind::Sha1: return "SHA-1";
    case TDigestKind::Sha256: return "SHA-256";
  }
  return {};
}

// Words appear in a fixed order (read-only, hidden, system, archive, directory), with "无" when no
// known bit is set.
QString AttributeWords(uint16_t attr) {
  QStringList words;
  if (attr & AttrReadOnly) words << T("只读");
  if (attr & AttrHidden) words << T("隐藏");
  if (attr & AttrSystem) words << T("系统");
  if (attr & AttrArchive) words << T("存档");
  if (attr & AttrDirectory) words << T("目录");
  return words.isEmpty() ? T("无") : words.join(' ');
}
}  // namespace

// The view takes several rows at once and drags both ways. Enabling sorting makes each header
// click call the model's sort.
TDirTreeView::TDirTreeView(TFileBrowserForm* Form) : QTreeView(Form), form_(Form) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setUniformRowHeights(true);
  setSortingEnabled(true);
  setAllColumnsShowFocus(true);
}

// Dragging out does not use the model's mime data: the selection is extracted into a private
// folder and those files are dragged as URLs, as a copy only. Nothing starts while a transfer runs
// or when no copy was written.
void TDirTreeView::startDrag(Qt::DropActions) {
  if (form_->Busy && form_->Busy()) return;
  const QList<QUrl> urls = form_->ExtractedCopies(form_->SelectedNodes());
  if (urls.isEmpty()) return;
  auto* data = new QMimeData;
  data->setUrls(urls);
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  // Returns only when the drop has ended; the QDrag belongs to the view.
  drag->exec(Qt::CopyAction);
}

void TDirTreeView::dragEnterEvent(QDragEnterEvent* event) {
  // Only files from elsewhere go in; the tree's own rows dragged onto it are not moved.
  if (event->source() != this && event->mimeData()->hasUrls() && form_->Image().Changeable())
    event->acceptProposedAction();
}

// Same test as on entry, made again for each position; without it the drop would be refused while
// the pointer moves.
void TDirTreeView::dragMoveEvent(QDragMoveEvent* event) {
  if (event->source() != this && event->mimeData()->hasUrls() && form_->Image().Changeable())
    event->acceptProposedAction();
}

void TDirTreeView::dropEvent(QDropEvent* event) {
  if (event->source() == this || !event->mimeData()->hasUrls()) return;
  // The node under the pointer, found by the drop position in view coordinates.
  const TDirTreeNode* node = form_->Model()->NodeAt(indexAt(event->position().toPoint()));
  // Onto a file: into the folder that holds it.
  if (node != nullptr && !node->IsFolder()) node = node->Parent;
  const QList<QUrl> urls = event->mimeData()->urls();
  // Accepted at once, so the source sees a finished copy even though the files are only added
  // later.
  event->acceptProposedAction();
  // The change waits until the drop is over: the program the files came from is not held.
  QMetaObject::invokeMethod(form_, [form = form_, node, urls] { form->AddFiles(node, urls); }, Qt::QueuedConnection);
}

// Builds the skinned window, its controls and its replaceable hooks, restores the saved size, and
// starts with no image shown.
TFileBrowserForm::TFileBrowserForm(QWidget* Owner, TFileChoosers Choosers)
    : QWidget(Owner, Qt::Window | Qt::FramelessWindowHint), choosers_(std::move(Choosers)) {
  setWindowTitle(T("文件浏览"));
  setFont(SkinFont());
  QPalette face = palette();
  face.setColor(QPalette::Window, ToQColor(FaceColor));
  setPalette(face);
  setAutoFillBackground(true);
  setMinimumSize(SmallestSize);

  // The skinned frame has a system menu and a maximise button; its system button closes the
  // window, which goes through closeEvent.
  kvForm1 = new TkvForm(this, biSystemMenu | biMaximize);
  kvForm1->SetCaption(windowTitle());
  kvForm1->SetSizeable(true);
  kvForm1->OnClickSysBtn = [this](QObject*) { close(); };
  kvForm1->Loaded();

  FilterEdit = new QLineEdit(this);
  FilterEdit->setPlaceholderText(T("按名称筛选 (Ctrl+F)"));
  FilterEdit->setClearButtonEnabled(true);
  FilterEdit->setAccessibleName(T("按名称筛选"));
  OnlyDamagedBox = new QCheckBox(T("仅显示受损文件"), this);
  ShowDeletedBox = new QCheckBox(T("显示已删除"), this);
  // The deleted-entries box goes through ShowDeleted. Typing and the damage box both re-run
  // ApplyFilter on every change.
  connect(ShowDeletedBox, &QCheckBox::toggled, this, [this](bool show) { ShowDeleted(show); });
  connect(FilterEdit, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
  connect(OnlyDamagedBox, &QCheckBox::toggled, this, [this] { ApplyFilter(); });

  // The model is a child of the form; the destructor detaches it from the view and the tree first.
  model_ = new TDirTreeModel(this);
  Tree = new TDirTreeView(this);
  Tree->setModel(model_);
  Tree->setAccessibleName(T("镜像中的文件"));
  // The name column takes all spare width; the other columns keep the fixed widths set here.
  Tree->header()->setStretchLastSection(false);
  Tree->header()->setSectionResizeMode(TDirTreeModel::ColumnName, QHeaderView::Stretch);
  Tree->header()->resizeSection(TDirTreeModel::ColumnSize, 80);
  Tree->header()->resizeSection(TDirTreeModel::ColumnWritten, 130);
  Tree->header()->resizeSection(TDirTreeModel::ColumnAttributes, 48);
  // Sorts by name once at the start, so the first tree shown is already ordered.
  Tree->sortByColumn(TDirTreeModel::ColumnName, Qt::AscendingOrder);
  // Activating a row opens a file by way of an extracted copy; folders are not handled here.
  connect(Tree, &QTreeView::activated, this, [this](const QModelIndex& index) {
    const TDirTreeNode* node = model_->NodeAt(index);
    if (node != nullptr && !node->IsFolder()) OpenNode(*node);
  });
  // Buttons are enabled or disabled again whenever the selection changes.
  connect(Tree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateCommands(); });

  // Each button gets its width here, its position in Layout, and calls its handler through a
  // member pointer.
  auto button = [this](const char* caption, int width, void (TFileBrowserForm::*handler)()) {
    auto* b = new TkvButton(this);
    b->setText(T(caption));
    b->resize(width, ButtonHeight);
    b->SetColor(FaceColor);
    connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    return b;
  };
  ButtonExtract = button("解压所选...", 84, &TFileBrowserForm::ExtractSelected);
  ButtonProperties = button("属性", 56, &TFileBrowserForm::ShowProperties);
  ButtonNewFolder = button("新建文件夹", 78, &TFileBrowserForm::NewFolder);
  ButtonDelete = button("删除", 56, &TFileBrowserForm::DeleteSelected);
  ButtonRename = button("重命名", 62, &TFileBrowserForm::RenameSelected);
  StatusLabel = new QLabel(this);

  auto shortcut = [this](QKeySequence keys, auto action) {
    auto* s = new QShortcut(keys, this);
    // WindowShortcut: the keys act only while this window is active, not the main one.
    s->setContext(Qt::WindowShortcut);
    connect(s, &QShortcut::activated, this, action);
  };
  shortcut(QKeySequence::Find, [this] {
    FilterEdit->setFocus();
    FilterEdit->selectAll();
  });
  shortcut(QKeySequence(Qt::Key_F2), [this] { RenameSelected(); });
  // Only while the tree has focus, so Delete typed in the filter field still edits the text.
  shortcut(QKeySequence::Delete, [this] {
    if (Tree->hasFocus()) DeleteSelected();
  });

  // Default hooks; they are members that can be replaced, and every caller checks each one is set
  // before using it.
  OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  Confirm = [](const QString& question) {
    return InfoDlg().MessageBox(question, T("提示"), MbYesNo | MbIconQuestion) == IdYes;
  };
  AskName = [](const QString& caption, QString& name) {
    TkvChoiceDlg dialog;
    dialog.Caption = caption;
    dialog.TextPrompt = T("名称:");
    dialog.Text = name;
    // The dialog refuses an empty or blank name, and the name handed back is trimmed.
    dialog.CheckText = [](const QString& text) { return text.trimmed().isEmpty() ? T("请输入名称") : QString(); };
    if (!dialog.Execute()) return false;
    name = dialog.Text.trimmed();
    return true;
  };

  // A saved size smaller than SmallestSize is raised to it.
  resize(QSettings("Dravik", "Dravik").value(SizeSetting, DefaultSize).toSize().expandedTo(SmallestSize));
  ShowImage(QString());
}

TFileBrowserForm::~TFileBrowserForm() {
  // The tree the model shows goes with image_, before the widgets do (children go last): nothing
  // may ask the model for a node from now on.
  Tree->setModel(nullptr);
  model_->SetTree(nullptr);
}

// True when there is no Busy hook or it reports no transfer. Commands ask again after each dialog,
// since a transfer may have started while the dialog waited.
bool TFileBrowserForm::Idle() const { return !(Busy && Busy()); }

void TFileBrowserForm::Say(const QString& Line) {
  if (Log) Log(Line);
}

// Reopens the image and rebuilds damage marks, deleted entries and filter on the new tree. When
// the path is unchanged, the folders that were open are opened again by path.
void TFileBrowserForm::ShowImage(const QString& Path, const SectorStates& States, bool Changeable) {
  const bool same = Path == imagePath_ && model_->Root() != nullptr;
  // Paths are read before the tree is dropped, because afterwards the old rows are gone.
  const QStringList open = same ? ExpandedPaths() : QStringList();
  // A blank path becomes empty, and nothing is opened.
  imagePath_ = Path.trimmed().isEmpty() ? QString() : Path;
  states_ = States;
  // The model lets go of its nodes before image_ closes, because the nodes it shows belong to
  // image_.
  model_->SetTree(nullptr);
  image_.Close();
  QString failure;
  if (!imagePath_.isEmpty()) {
    if (const std::string error = image_.Open(NativePath(imagePath_), Changeable); !error.empty())
      failure = T("无法打开镜像: ") + QString::fromUtf8(error);
  }
  // The model gets the new root and a way to ask image_ for 8.3 names.
  model_->SetTree(image_.Root(), [this](const TDirTreeNode& node) { return image_.ShortName(node); });
  if (image_.IsOpen()) {
    // The map of the transfer that made the image, else the one beside it.
    if (states_.empty()) {
      // The sector count comes from the raw file's size divided by SectorBytes. The map is read
      // only if it exists and the count is above zero.
      const std::string map = MapPathFor(image_.GivenPath());
      const int64_t sectors = QFileInfo(QString::fromStdString(image_.RawPath())).size() / SectorBytes;
      std::string error;
      if (QFileInfo::exists(QFile::decodeName(QByteArray::fromStdString(map))) && sectors > 0 &&
          !ReadMapfile(map, static_cast<uint32_t>(sectors), states_, error))
        states_.clear();
    }
    // Sums sectors per node, so several groups of one file add up. Only file and folder areas of
    // nodes other than the root are marked.
    std::unordered_map<const TDirTreeNode*, uint32_t> damage;
    if (!states_.empty())
      for (const TDamageGroup& group : FindDamage(image_.Session(), states_).Groups)
        if (group.Node != nullptr && group.Node != image_.Root() &&
            (group.Area == DamageArea::File || group.Area == DamageArea::Folder))
          damage[group.Node] += group.Sectors();
    model_->SetDamage(std::move(damage));
    // The checkbox's choice is applied again to the new tree.
    if (ShowDeletedBox->isChecked()) model_->SetDeleted(image_.Deleted(), true);
  }
  ApplyFilter();
  // Done after the filter, so the filter's own openings stay and the remembered ones are added.
  if (same) ExpandPaths(open);
  UpdateStatus();
  // Set after UpdateStatus, so an open failure replaces the status text.
  if (!failure.isEmpty()) StatusLabel->setText(failure);
  UpdateCommands();
}

void TFileBrowserForm::ShowDeleted(bool Show) {
  // When Show differs from the box, only the box is set. Its toggled signal calls back with
  // matching values, so the rest runs exactly once.
  if (ShowDeletedBox->isChecked() != Show) return ShowDeletedBox->setChecked(Show);
  const QStringList open = ExpandedPaths();
  model_->SetDeleted(Show ? image_.Deleted() : nullptr, Show);
  ApplyFilter();
  ExpandPaths(open);
  UpdateCommands();
}

// Placed beside the owner only when it was hidden, so a visible window keeps the place the user
// gave it.
void TFileBrowserForm::Present() {
  if (!isVisible()) PlaceBesideOwner();
  show();
  raise();
  activateWindow();
}

void TFileBrowserForm::PlaceBesideOwner() {
  PlaceBeside(*this, parentWidget() != nullptr ? parentWidget()->window() : nullptr);
}

// The label comes from the image's GBK text, "无" when empty. Used and free bytes are shown only
// when the image knows them.
void TFileBrowserForm::UpdateStatus() {
  if (!image_.IsOpen()) {
    StatusLabel->setText(T("没有打开镜像"));
    return;
  }
  const std::string label = image_.Label();
  const QString labelText = label.empty() ? T("无") : FromGbk(label);
  if (!image_.SpaceKnown()) {
    StatusLabel->setText(T("卷标: %1    已用和可用空间未知").arg(labelText));
    return;
  }
  StatusLabel->setText(
      T("卷标: %1    已用 %2 字节    可用 %3 字节").arg(labelText, Bytes(image_.UsedBytes()), Bytes(image_.FreeBytes())));
}

// Deleted entries can be extracted (that is, recovered) but never deleted or renamed. The damage
// box stays enabled while checked, so it can still be cleared after the damage marks are gone.
void TFileBrowserForm::UpdateCommands() {
  const bool open = image_.IsOpen();
  const std::vector<const TDirTreeNode*> chosen = SelectedNodes();
  const bool any = !chosen.empty();
  const bool anyDeleted =
      std::any_of(chosen.begin(), chosen.end(), [this](const TDirTreeNode* n) { return model_->DeletedEntryOf(n) != nullptr; });
  const bool changeable = open && image_.Changeable();
  ButtonExtract->setEnabled(any);
  ButtonProperties->setEnabled(SelectedNodes().size() == 1);
  ButtonNewFolder->setEnabled(changeable);
  ButtonDelete->setEnabled(changeable && any && !anyDeleted);
  ButtonRename->setEnabled(changeable && chosen.size() == 1 && !anyDeleted);
  ShowDeletedBox->setEnabled(open);
  OnlyDamagedBox->setEnabled(model_->HasDamage() || OnlyDamagedBox->isChecked());
  FilterEdit->setEnabled(open);
}

void TFileBrowserForm::ApplyFilter() {
  const std::vector<const TDirTreeNode*> matched = model_->SetFilter(FilterEdit->text(), OnlyDamagedBox->isChecked());
  // With no filter, the tree is left opened as it was.
  if (!model_->Filtered()) return;
  // The matches are shown opened out, as far as that stays quick.
  std::set<const TDirTreeNode*> opened;
  // Only the first MostMatchesExpanded matches are opened out. A set makes sure each folder is
  // expanded once.
  for (size_t i = 0; i < matched.size() && i < MostMatchesExpanded; ++i) {
    std::vector<const TDirTreeNode*> above;
    // By the folders the rows are shown in: a deleted entry's own parent is a copy that no row shows.
    for (const TDirTreeNode* n = model_->ParentOf(matched[i]); n != nullptr && n != model_->Root(); n = model_->ParentOf(n))
      above.push_back(n);
    // From the root down, as far as the bound.
    for (size_t level = 0; level < above.size() && level < MostLevelsExpanded; ++level) {
      // Root side first: for a match at \A\B\C.TXT, above is [B, A], so level 0 opens A and level
      // 1 opens B.
      const TDirTreeNode* folder = above[above.size() - 1 - level];
      if (opened.insert(folder).second) Tree->expand(model_->IndexOf(folder));
    }
  }
}

std::vector<const TDirTreeNode*> TFileBrowserForm::SelectedNodes() const {
  std::vector<const TDirTreeNode*> nodes;
  // One index per selected row, taken from the name column.
  QModelIndexList rows = Tree->selectionModel()->selectedRows(TDirTreeModel::ColumnName);
  // Ordered by on-screen position, so nodes come top to bottom as shown, not in the order they
  // were clicked.
  std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
    return Tree->visualRect(a).top() < Tree->visualRect(b).top();
  });
  for (const QModelIndex& i : rows)
    if (const TDirTreeNode* node = model_->NodeAt(i)) nodes.push_back(node);
  return nodes;
}

// Asks for a folder, extracts live entries and recovers deleted ones, then logs the outcome.
void TFileBrowserForm::ExtractSelected() {
  if (!Idle()) return;
  const std::vector<const TDirTreeNode*> nodes = SelectedNodes();
  if (nodes.empty()) return;
  const QString folder = choosers_.ChooseFolder(this, T("选择目标目录"));
  if (folder.isEmpty() || !Idle()) return;
  const TExtractReport report = TakeOut(nodes, folder);
  // EBUSY with nothing written is told as the image file having changed, and no other line is
  // logged.
  if (report.FolderError == EBUSY && report.Files == 0) {
    Say(T("镜像文件已被改动，请重新打开后再解压"));
    return;
  }
  for (const QString& line : ExtractLogLines(report, folder)) Say(line);
  // The newline is replaced so the done text fits one log line.
  Say(ExtractDoneText(report).replace('\n', ' '));
}

// Live nodes go to Live and recoverable deleted ones to Deleted; an overwritten entry is only
// logged and taken nowhere.
void TFileBrowserForm::SplitSelection(const std::vector<const TDirTreeNode*>& Nodes,
                                      std::vector<const TDirTreeNode*>& Live, std::vector<const TDirTreeNode*>& Deleted) {
  for (const TDirTreeNode* node : Nodes) {
    const TDeletedEntry* entry = model_->DeletedEntryOf(node);
    if (entry == nullptr) {
      Live.push_back(node);
    } else if (entry->State == TRecoverability::Overwritten) {
      Say(T("已被覆盖, 无法恢复: ") + FromGbk(NodePath(*node, '\\')));
    } else {
      Deleted.push_back(node);
    }
  }
}

// Live entries are extracted first. Recovery runs only when the folder could be written, and its
// report is merged into the same report. With only deleted entries, the report starts out default.
TExtractReport TFileBrowserForm::TakeOut(const std::vector<const TDirTreeNode*>& Nodes, const QString& Folder) {
  std::vector<const TDirTreeNode*> live, deleted;
  SplitSelection(Nodes, live, deleted);
  const auto tell = [this](const TPassedOver& node) { Say(PassedOverLine(node)); };
  TExtractReport report;
  if (!live.empty()) report = image_.Extract(live, NativePath(Folder), tell);
  if (!deleted.empty() && report.FolderError == 0) {
    TBrowserImage::AddReport(report, image_.Recover(deleted, NativePath(Folder), tell));
  }
  return report;
}

// One QTemporaryDir is made per opening of the window and is reset on close. Inside it, numbered
// subfolders 1, 2, 3... are made, one per call. An empty string means no folder could be made.
QString TFileBrowserForm::PrivateFolder() {
  if (private_ == nullptr || !private_->isValid()) {
    // A new folder of our own (mode 0700), under a name nobody could have planted beforehand.
    private_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/dravik-browser-XXXXXX");
    if (!private_->isValid()) {
      private_.reset();
      return {};
    }
  }
  // Each use gets a folder of its own, so that copies of two drags never meet.
  const QString folder = private_->filePath(QString::number(++copies_));
  return QDir().mkdir(folder) ? folder : QString();
}

// Returns URLs of the copies written for the chosen nodes, to hand to another program. An empty
// list means nothing could be handed on.
QList<QUrl> TFileBrowserForm::ExtractedCopies(const std::vector<const TDirTreeNode*>& Nodes) {
  QList<QUrl> urls;
  if (Nodes.empty() || !Idle()) return urls;
  const QString folder = PrivateFolder();
  if (folder.isEmpty()) {
    Say(T("无法建立临时文件夹"));
    return urls;
  }
  const TExtractReport report = TakeOut(Nodes, folder);
  if (report.FolderError == EBUSY && report.Files == 0) {
    Say(T("镜像文件已被改动，请重新打开"));
    return urls;
  }
  for (const QString& line : ExtractLogLines(report, folder)) Say(line);
  const std::set<const TDirTreeNode*> chosen(Nodes.begin(), Nodes.end());
  std::set<std::string> named;
  for (const TDirTreeNode* node : Nodes) {
    bool below = false;
    // A node below another chosen node lies inside that node's copy, so it gets no URL of its own.
    // Choosing \DOCS and \DOCS\A.TXT gives only DOCS.
    for (const TDirTreeNode* n = node->Parent; n != nullptr && !below; n = n->Parent) below = chosen.count(n) != 0;
    // A second chosen node with the same host name would point to the same path, so it is skipped.
    if (below || !named.insert(HostFileName(node->Name)).second) continue;
    // A recovered entry lies below the folders that held it.
    QString relative = QFile::decodeName(QByteArray::fromStdString(HostFileName(node->Name)));
    // For a deleted X.TXT found in \A\B, the names of every ancestor except the root are prefixed,
    // giving "A/B/X.TXT".
    if (model_->DeletedEntryOf(node) != nullptr)
      for (const TDirTreeNode* n = node->Parent; n != nullptr && n->Parent != nullptr; n = n->Parent)
        relative = QFile::decodeName(QByteArray::fromStdString(HostFileName(n->Name))) + "/" + relative;
    const QString path = folder + "/" + relative;
    // Only what was written: a file passed over has no copy to hand on.
    if (QFileInfo::exists(path)) urls << QUrl::fromLocalFile(path);
  }
  return urls;
}

// Writes a fresh copy of the node and opens the first URL with the OpenUrl hook.
void TFileBrowserForm::OpenNode(const TDirTreeNode& Node) {
  const QList<QUrl> copy = ExtractedCopies({&Node});
  if (copy.isEmpty()) {
    Say(T("无法打开 ") + FromGbk(Node.Name));
    return;
  }
  if (!OpenUrl || !OpenUrl(copy.first())) Say(T("没有打开此类文件的程序: ") + copy.first().toLocalFile());
}

// Gathers the lines of the properties box. For a deleted entry, the 8.3 name comes from its entry,
// no cluster list is shown, and recovery facts replace the digests.
QString TFileBrowserForm::PropertiesText(const TDirTreeNode& Node) {
  const TDeletedEntry* deleted = model_->DeletedEntryOf(&Node);
  const std::string shortName = deleted != nullptr ? deleted->ShortName : image_.ShortName(Node);
  // A deleted entry keeps no chain: its clusters are those recovery would take.
  const std::vector<uint16_t> clusters = deleted != nullptr ? std::vector<uint16_t>() : image_.Clusters(Node);
  QStringList lines;
  lines << T("路径: ") + FromGbk(NodePath(Node, '\\'));
  lines << T("名称: ") + TDirTreeModel::DisplayName(Node);
  lines << T("8.3 名称: ") + (shortName.empty() ? T("未知") : FromGbk(shortName));
  if (Node.IsFolder())
    lines << T("类型: 文件夹");
  else
    lines << T("大小: %1 字节").arg(Bytes(static_cast<uint32_t>(Node.Size)));
  auto stamp = [](uint32_t value) {
    const QString text = TDirTreeModel::StampText(value);
    return text.isEmpty() ? T("无") : text;
  };
  lines << T("创建时间: ") + stamp(Node.CreateStamp);
  // Only the date part, the first 10 characters of "2005-07-12 13:45:02". "无" is shorter than that
  // and stays whole.
  lines << T("访问日期: ") + stamp(Node.AccessStamp).left(10);
  lines << T("修改时间: ") + stamp(Node.WriteStamp);
  lines << T("属性: ") + AttributeWords(Node.Attr);
  lines << T("簇: ") + (clusters.empty() ? T("无") : ClusterRuns(clusters) + T(" (共 %1 个)").arg(clusters.size()));
  // A line appears only when the node has bad sectors.
  if (const uint32_t bad = model_->BadSectorsOf(&Node)) lines << T("坏扇区: %1").arg(bad);
  if (deleted != nullptr) {
    lines << TDirTreeModel::RecoverabilityText(deleted->State);
    lines << T("首簇: %1, 所需 %2 簇, 其中空闲 %3 簇").arg(Node.FirstCluster).arg(deleted->Clusters).arg(deleted->FreeClusters);
    return lines.join('\n');
  }
  const std::vector<std::string> digests = image_.Digests(Node);
  const std::vector<TDigestKind> kinds = AllDigestKinds();
  // Digests are paired with kinds by position and stop at the shorter list.
  for (size_t i = 0; i < digests.size() && i < kinds.size(); ++i)
    lines << DigestTitle(kinds[i]) + ": " + QString::fromStdString(digests[i]);
  return lines.join('\n');
}

// The memo is made hidden, handed to the dialog to show, and deleted after it returns.
void TFileBrowserForm::ShowProperties() {
  const std::vector<const TDirTreeNode*> nodes = SelectedNodes();
  if (nodes.size() != 1) return;
  auto* memo = new QPlainTextEdit(this);
  memo->setReadOnly(true);
  memo->setPlainText(PropertiesText(*nodes.front()));
  memo->resize(420, 220);
  memo->hide();
  InfoDlg().ShowMemo(memo, T("属性"));
  memo->deleteLater();
}

// An empty Error means success, and the image is then shown again. AddFiles calls this with empty
// strings once it has logged its own lines.
void TFileBrowserForm::AfterChange(const std::string& Error, const QString& What) {
  if (!Error.empty()) {
    Say(What + T("失败，镜像未改动: ") + QString::fromUtf8(Error));
    return;
  }
  // The main window loads the image again, and with it this window; alone, this window does.
  if (ImageChanged)
    ImageChanged();
  else
    ShowImage(imagePath_);
}

void TFileBrowserForm::NewFolder() {
  if (!Idle() || !image_.Changeable()) return;
  const std::vector<const TDirTreeNode*> nodes = SelectedNodes();
  // Into the folder selected, or the one holding the file selected; else the root.
  const TDirTreeNode* parent = nodes.size() == 1 ? nodes.front() : nullptr;
  if (parent != nullptr && !parent->IsFolder()) parent = parent->Parent;
  QString name = T("新建文件夹");
  if (!AskName || !AskName(T("新建文件夹"), name) || !Idle()) return;
  AfterChange(image_.MakeFolder(parent, name.toStdString()), T("新建文件夹"));
}

// The question names the one node or counts the nodes. Idle is checked again after the answer.
void TFileBrowserForm::DeleteSelected() {
  if (!Idle() || !image_.Changeable()) return;
  const std::vector<const TDirTreeNode*> nodes = SelectedNodes();
  if (nodes.empty()) return;
  const QString what = nodes.size() == 1 ? TDirTreeModel::DisplayName(*nodes.front()) : T("所选的 %1 项").arg(nodes.size());
  if (!Confirm || !Confirm(T("确定从镜像中删除%1吗？").arg(what)) || !Idle()) return;
  AfterChange(image_.Delete(nodes), T("删除"));
}

// The dialog starts with the name as shown, and the typed name is passed to the image as a
// std::string.
void TFileBrowserForm::RenameSelected() {
  if (!Idle() || !image_.Changeable()) return;
  const std::vector<const TDirTreeNode*> nodes = SelectedNodes();
  if (nodes.size() != 1) return;
  QString name = TDirTreeModel::DisplayName(*nodes.front());
  if (!AskName || !AskName(T("重命名"), name) || !Idle()) return;
  AfterChange(image_.Rename(*nodes.front(), name.toStdString()), T("重命名"));
}

// Only local files from the drop are added; any other URL is ignored. The callback asks whether to
// go on when the image reports damage. One log line is written per source added.
void TFileBrowserForm::AddFiles(const TDirTreeNode* Folder, const QList<QUrl>& Urls) {
  if (!Idle() || !image_.Changeable() || Urls.isEmpty()) return;
  std::vector<std::string> sources;
  for (const QUrl& url : Urls)
    if (url.isLocalFile()) sources.push_back(NativePath(url.toLocalFile()));
  if (sources.empty()) return;
  const TAddToImage result = image_.Add(Folder, sources, [this](const std::string& damage) {
    return Confirm && Confirm(DamagedImageQuestion(QString::fromUtf8(damage)));
  });
  if (!result.Error.empty()) {
    Say(AddFailedLine(QString::fromUtf8(result.Error)));
    return;
  }
  for (const TAddedSource& added : result.Added) {
    const QString name = QString::fromUtf8(added.Name);
    Say(added.IsFolder ? AddedFolderLine(name, added.Files, added.Bytes) : AddedFileLine(name, added.Bytes));
  }
  AfterChange({}, {});
}

// Depth-first with a stack, starting at the invalid root index. Paths are recorded only for
// expanded folders, and only expanded children are pushed.
QStringList TFileBrowserForm::ExpandedPaths() const {
  QStringList paths;
  std::vector<QModelIndex> pending{QModelIndex()};
  while (!pending.empty()) {
    const QModelIndex parent = pending.back();
    pending.pop_back();
    // Only rows already gathered: asking for more would walk the whole tree.
    if (parent.isValid() && !Tree->isExpanded(parent)) continue;
    if (parent.isValid()) paths << PathKey(*model_->NodeAt(parent));
    for (int r = 0; r < model_->rowCount(parent); ++r) {
      const QModelIndex child = model_->index(r, 0, parent);
      if (model_->NodeAt(child)->IsFolder() && Tree->isExpanded(child)) pending.push_back(child);
    }
  }
  return paths;
}

// Walks down only into folders whose path is wanted. Expanding each one first lets rowCount gather
// its children for the next step.
void TFileBrowserForm::ExpandPaths(const QStringList& Paths) {
  const std::set<QString> wanted(Paths.begin(), Paths.end());
  std::vector<QModelIndex> pending{QModelIndex()};
  while (!pending.empty()) {
    const QModelIndex parent = pending.back();
    pending.pop_back();
    for (int r = 0; r < model_->rowCount(parent); ++r) {
      const QModelIndex child = model_->index(r, 0, parent);
      const TDirTreeNode* node = model_->NodeAt(child);
      if (node->IsFolder() && wanted.count(PathKey(*node)) != 0) {
        Tree->expand(child);
        pending.push_back(child);
      }
    }
  }
}

// Checkboxes are right-aligned, and the filter field fills what is left to their left. The tree
// fills the space between filter and buttons; buttons sit in a row 6 pixels apart (x = 8, 98, 160,
// 244, 306 at the widths given), and the status line is 16 pixels high at the bottom.
void TFileBrowserForm::Layout() {
  const int w = width();
  const int h = height();
  int y = BarHeight + Margin / 2;
  OnlyDamagedBox->adjustSize();
  ShowDeletedBox->adjustSize();
  OnlyDamagedBox->move(w - Margin - OnlyDamagedBox->width(), y + (RowHeight - OnlyDamagedBox->height()) / 2);
  ShowDeletedBox->move(OnlyDamagedBox->x() - Margin - ShowDeletedBox->width(), OnlyDamagedBox->y());
  FilterEdit->setGeometry(Margin, y, ShowDeletedBox->x() - 2 * Margin, RowHeight);
  y += RowHeight + Margin / 2;
  const int statusTop = h - Margin - 16;
  const int buttonsTop = statusTop - Margin / 2 - ButtonHeight;
  Tree->setGeometry(Margin, y, w - 2 * Margin, buttonsTop - Margin / 2 - y);
  int x = Margin;
  for (TkvButton* b : {ButtonExtract, ButtonProperties, ButtonNewFolder, ButtonDelete, ButtonRename}) {
    b->move(x, buttonsTop);
    x += b->width() + 6;
  }
  StatusLabel->setGeometry(Margin, statusTop, w - 2 * Margin, 16);
}

// The layout is redone on every resize, including the first one when the window is shown.
void TFileBrowserForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
}

// Saves the size for the next start. Resetting the temporary directory removes it with every copy
// in it, and the numbering of copies starts again.
void TFileBrowserForm::closeEvent(QCloseEvent* event) {
  QSettings("Dravik", "Dravik").setValue(SizeSetting, size());
  // The copies handed to other programs go with the window.
  private_.reset();
  copies_ = 0;
  QWidget::closeEvent(event);
}

}  // namespace dravik
