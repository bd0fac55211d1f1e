// The file browser for real (offscreen): the tree of an image beside the command line's listing,
// following the main window, extraction of a selection with bytes and times, opening and dragging
// extracted copies, filter and sort, damage from a map, a hostile deep tree, and the changes
// (new folder, rename, delete, files dropped into a folder) checked by mtools.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "TestSupport.h"
#include "app/FileBrowserForm.h"
#include "app/Unit1.h"
#include "fixtures/Fat12Builder.h"
#include "fixtures/SampleDisk.h"
#include "rescue/Mapfile.h"

namespace dravik {
namespace {

using fixtures::DosStamp;
using fixtures::TEntry;
using fixtures::TFat12Builder;
using testing::RunCommand;
using testing::TScratchDir;

// Samples is the folder the sample images are read from, as in Samples + "/sample.img"; the tests
// take sample.img and sample-track.img from it.
const std::string Samples = DRAVIK_SAMPLES;
// T turns the UTF-8 literals of the window's Chinese text into QString; Q turns scratch paths,
// which are std::string, into QString.
QString T(const char* utf8) { return QString::fromUtf8(utf8); }
QString Q(const std::string& path) { return QString::fromStdString(path); }

// Two different write stamps in the packed DOS format, so a test can tell which entry's time
// reached a column or an extracted file; README.TXT's mtime is checked against July.
const uint32_t July = DosStamp(2003, 7, 14, 10, 20, 30);
const uint32_t March = DosStamp(1999, 3, 2, 8, 0, 0);

// Builds an entry from an 11-character padded 8.3 name (8 for the base and 3 for the extension, no
// dot, e.g. "README  TXT") and a FAT attribute byte. 0x20 is the archive bit and 0x10 marks a
// folder. 0x21 adds read-only, which the browser shows as "R--A". A zero stamp and an empty long
// name are the defaults.
TEntry Entry(const char* shortName, uint8_t attr = 0x20, uint32_t writeStamp = 0, std::u16string longName = {}) {
  TEntry entry;
  entry.shortName = shortName;
  entry.longName = std::move(longName);
  entry.attr = attr;
  entry.writeStamp = writeStamp;
  return entry;
}

// A small disk: \README.TXT, \DOCS\NOTES.TXT (two clusters, a long name), \DOCS\EMPTY.DAT and
// \DOCS\SUB\DEEP.BIN, each with its own stamp.
struct TSmallDisk {
  std::vector<uint8_t> bytes;
  // The first cluster of the two-cluster notes file, kept so the damage test can mark a sector
  // inside it.
  uint16_t notesCluster = 0;
};
TSmallDisk SmallDisk() {
  TFat12Builder disk;
  TSmallDisk made;
  disk.AddFile(TFat12Builder::RootDir, Entry("README  TXT", 0x20, July), "read me first\n");
  const int docs = disk.AddDir(TFat12Builder::RootDir, Entry("DOCS       ", 0x10, March));
  // The long name is what the tree shows and the short one goes in the tooltip; the facts line
  // checks that the 700 bytes span two clusters.
  made.notesCluster = disk.AddFile(
      docs, Entry("MEETIN~1TXT", 0x21, March, u"Meeting notes.txt"),
      std::string(700, 'n'));
  disk.AddFile(docs, Entry("EMPTY   DAT", 0x20, July), "");
  const int sub = disk.AddDir(docs, Entry("SUB        ", 0x10, July));
  disk.AddFile(sub, Entry("DEEP    BIN", 0x20, July), std::string(1500, 'd'));
  made.bytes = disk.Build();
  return made;
}

// Reads column 0's display text for each row directly under parent, in the model's current order,
// so filter and sort changes show up in the result; an invalid parent means the top level.
QStringList RowNames(const TDirTreeModel& model, const QModelIndex& parent = {}) {
  QStringList names;
  for (int r = 0; r < model.rowCount(parent); ++r) names << model.index(r, 0, parent).data().toString();
  return names;
}

// Returns the first row under parent with that name, or an invalid index. Tests chain it, as in
// Row(model, "SUB", Row(model, "DOCS")), and use isValid() to see whether an entry is still in the
// tree.
QModelIndex Row(const TDirTreeModel& model, const QString& name, const QModelIndex& parent = {}) {
  for (int r = 0; r < model.rowCount(parent); ++r)
    if (model.index(r, 0, parent).data().toString() == name) return model.index(r, 0, parent);
  return {};
}

// Replaces the selection with whole rows, so the browser's commands see exactly these entries and
// nothing left from an earlier step.
void Select(TFileBrowserForm& browser, const std::vector<QModelIndex>& rows) {
  browser.Tree->selectionModel()->clearSelection();
  for (const QModelIndex& i : rows)
    browser.Tree->selectionModel()->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

class FileBrowserTest : public ::testing::Test {
 protected:
  // Builds the main window on the image with every dialog replaced. Open and save return empty,
  // and the folder chooser returns folderAnswer_. The browser's log, confirmation and name prompt
  // write to or read from the fixture's fields, so each test steers a command by setting a field
  // before calling it.
  std::unique_ptr<TForm1> Window(const QString& image) {
    TFileChoosers choosers;
    choosers.OpenFile = [](QWidget*, const QString&) { return QString(); };
    choosers.SaveFile = [](QWidget*, const QString&, int&) { return QString(); };
    choosers.ChooseFolder = [this](QWidget*, const QString&) { return folderAnswer_; };
    auto form = std::make_unique<TForm1>(QStringList{image}, choosers,
                                         TAssociationFolders{Q(dir_ / "data"), Q(dir_ / "config")});
    form->ShowFileBrowser();
    TFileBrowserForm* browser = form->FileBrowser();
    browser->Log = [this](const QString& line) { log_ << line; };
    browser->Confirm = [this](const QString& question) {
      questions_ << question;
      return confirm_;
    };
    // An empty nameAnswer_ reads as a cancelled prompt.
    browser->AskName = [this](const QString&, QString& name) {
      name = nameAnswer_;
      return !nameAnswer_.isEmpty();
    };
    return form;
  }
  // Writes the bytes under the scratch folder and returns the path, so each image a test opens can
  // later be reopened, overwritten or compared.
  std::string Image(const std::vector<uint8_t>& bytes, const char* name = "disk.img") {
    const std::string path = dir_ / name;
    testing::WriteFile(path, bytes);
    return path;
  }
  // Lists a folder of the image with mtools' mdir, an outside reader that shows whether a change
  // made through the browser really reached the FAT.
  std::string Mdir(const std::string& image, const std::string& folder) {
    return RunCommand({"mdir", "-i", image, "::" + folder}).out;
  }

  TScratchDir dir_;
  QString folderAnswer_;
  QString nameAnswer_;
  bool confirm_ = true;
  QStringList log_;
  QStringList questions_;
};

TEST_F(FileBrowserTest, ShowsTheTreeOfTheImageTheMainWindowLoadedAndFollowsIt) {
  const std::string sample = Samples + "/sample.img";
  auto form = Window(Q(sample));
  TFileBrowserForm* browser = form->FileBrowser();
  EXPECT_TRUE(browser->isVisible());
  EXPECT_EQ(browser->kvForm1->Caption(), T("文件浏览"));

  // The same files as the command line lists, folders first, each folder's children when opened.
  const nlohmann::json nodes = nlohmann::json::parse(RunCommand({DRAVIK_CLI, "list", "--json", sample}).out);
  // Only top-level entries are compared: nodes whose names array holds a single element, a path of
  // one step.
  QStringList top;
  for (const auto& node : nodes)
    if (node["names"].size() == 1) top << QString::fromStdString(node["name"].get<std::string>());
  QStringList shown = RowNames(*browser->Model());
  shown.sort();
  top.sort();
  EXPECT_EQ(shown, top);
  EXPECT_TRUE(browser->StatusLabel->text().startsWith(T("卷标: "))) << browser->StatusLabel->text().toStdString();
  EXPECT_TRUE(browser->StatusLabel->text().contains(T("可用")));

  // Screenshot of the fully opened tree; nothing is asserted on it.
  QDir().mkpath(DRAVIK_SCREENSHOTS);
  browser->Tree->expandAll();
  QApplication::processEvents();
  browser->grab().save(QString(DRAVIK_SCREENSHOTS) + "/browser.png");

  // Another image in the main window replaces the tree; a file of no known format empties it.
  const std::string small = Image(SmallDisk().bytes);
  form->OpenImage(Q(small));
  EXPECT_EQ(RowNames(*browser->Model()), (QStringList{"DOCS", "README.TXT"}));
  // A two-byte text file matches no image format, so the tree empties, the status says no image is
  // open and changing commands are disabled.
  testing::WriteFile(dir_ / "notes.txt", {'h', 'i'});
  form->OpenImage(Q(dir_ / "notes.txt"));
  EXPECT_EQ(browser->Model()->rowCount(), 0);
  EXPECT_EQ(browser->StatusLabel->text(), T("没有打开镜像"));
  EXPECT_FALSE(browser->ButtonNewFolder->isEnabled());

  // The log's "Loaded..." line opens the browser too, once it was closed.
  form->OpenImage(Q(small));
  browser->close();
  EXPECT_FALSE(browser->isVisible());
  form->ShowFileBrowser();
  EXPECT_TRUE(browser->isVisible());
  EXPECT_EQ(RowNames(*browser->Model()), (QStringList{"DOCS", "README.TXT"}));
}

TEST_F(FileBrowserTest, ExtractsTheSelectionWithItsBytesAndTimes) {
  const std::string image = Image(SmallDisk().bytes);
  auto form = Window(Q(image));
  TFileBrowserForm* browser = form->FileBrowser();
  const TDirTreeModel& model = *browser->Model();
  const QModelIndex docs = Row(model, "DOCS");
  browser->Tree->expand(docs);
  // Within DOCS the folder comes before the files.
  EXPECT_EQ(RowNames(model, docs), (QStringList{"SUB", "EMPTY.DAT", "Meeting notes.txt"}));
  const QModelIndex notes = Row(model, "Meeting notes.txt", docs);
  EXPECT_EQ(notes.siblingAtColumn(TDirTreeModel::ColumnSize).data().toString(), "700");
  EXPECT_EQ(notes.siblingAtColumn(TDirTreeModel::ColumnWritten).data().toString(), "1999-03-02 08:00:00");
  EXPECT_EQ(notes.siblingAtColumn(TDirTreeModel::ColumnAttributes).data().toString(), "R--A");
  EXPECT_EQ(notes.data(Qt::ToolTipRole).toString(), T("8.3 名称: MEETIN~1.TXT"));
  // Its facts, the digests those of the file extract writes (checked by sha256sum below).
  const QString facts = browser->PropertiesText(*model.NodeAt(notes));
  // Each expected line must appear somewhere in the properties text; the cluster range is matched
  // by pattern because the cluster numbers depend on the builder's layout.
  for (const char* line : {"路径: \\DOCS\\Meeting notes.txt", "8.3 名称: MEETIN~1.TXT", "大小: 700 字节",
                           "修改时间: 1999-03-02 08:00:00", "属性: 只读 存档"})
    EXPECT_TRUE(facts.contains(T(line))) << line << "\n" << facts.toStdString();
  EXPECT_TRUE(facts.contains(QRegularExpression(T("簇: \\d+-\\d+ \\(共 2 个\\)")))) << facts.toStdString();

  // Two files from two folders and a folder with what is below it.
  Select(*browser, {Row(model, "README.TXT"), notes, Row(model, "SUB", docs)});
  // A file at the top, one in DOCS and the folder SUB all land directly in the chosen folder, SUB
  // with its own child; the unselected EMPTY.DAT does not.
  folderAnswer_ = Q(dir_ / "out");
  browser->ExtractSelected();
  EXPECT_EQ(testing::ReadFile(dir_ / "out/README.TXT"), std::vector<uint8_t>({'r', 'e', 'a', 'd', ' ', 'm', 'e', ' ', 'f', 'i', 'r', 's', 't', '\n'}));
  EXPECT_EQ(testing::ReadFile(dir_ / "out/Meeting notes.txt"), std::vector<uint8_t>(700, 'n'));
  EXPECT_EQ(testing::ReadFile(dir_ / "out/SUB/DEEP.BIN"), std::vector<uint8_t>(1500, 'd'));
  EXPECT_FALSE(QFileInfo::exists(Q(dir_ / "out/EMPTY.DAT"))) << "only what was chosen";
  // Times and the read-only bit come from the FAT entry. README.TXT carries the July stamp, and
  // the notes file's 0x21 attribute means its write bits (0222 of the mode) must all be clear.
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "out/README.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1058178030) << "2003-07-14 10:20:30 UTC";
  ASSERT_EQ(stat((dir_ / "out/Meeting notes.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u) << "read-only";
  EXPECT_TRUE(log_.last().startsWith(T("文件解压完毕!"))) << log_.join('\n').toStdString();
  // The digest the properties showed before extraction must match sha256sum of the extracted copy,
  // tying the shown value to the bytes written.
  const std::string sha256 = RunCommand({"sha256sum", dir_ / "out/Meeting notes.txt"}).out.substr(0, 64);
  EXPECT_TRUE(facts.contains("SHA-256: " + Q(sha256))) << facts.toStdString();

  // Two chosen files of one name never replace one another; the second is passed over and said so.
  TFat12Builder twins;
  twins.AddFile(TFat12Builder::RootDir, Entry("SAME    TXT"), "root");
  const int a = twins.AddDir(TFat12Builder::RootDir, Entry("A          ", 0x10));
  twins.AddFile(a, Entry("SAME    TXT"), "in a");
  form->OpenImage(Q(Image(twins.Build(), "twins.img")));
  browser->Tree->expand(Row(model, "A"));
  // Both selected files would land in the one output folder under the same name SAME.TXT.
  Select(*browser, {Row(model, "SAME.TXT"), Row(model, "SAME.TXT", Row(model, "A"))});
  log_.clear();
  folderAnswer_ = Q(dir_ / "twins");
  browser->ExtractSelected();
  // The first in the tree's order (folders first) is written.
  EXPECT_EQ(testing::ReadFile(dir_ / "twins/SAME.TXT"), std::vector<uint8_t>({'i', 'n', ' ', 'a'}));
  // The file passed over is named in the log.
  EXPECT_TRUE(log_.join('\n').contains("SAME.TXT")) << log_.join('\n').toStdString();

  // An image replaced since it was shown is not read for the tree the window shows.
  Select(*browser, {Row(model, "SAME.TXT")});
  // Overwriting twins.img behind the window's back changes the bytes the tree was built from.
  // Extraction must refuse rather than read SmallDisk's layout through the twins tree.
  testing::WriteFile(dir_ / "twins.img", SmallDisk().bytes);
  log_.clear();
  folderAnswer_ = Q(dir_ / "stale");
  browser->ExtractSelected();
  EXPECT_FALSE(QFileInfo::exists(Q(dir_ / "stale/SAME.TXT")));
  EXPECT_EQ(log_, QStringList{T("镜像文件已被改动，请重新打开后再解压")});
}

TEST_F(FileBrowserTest, OpensAndDragsPrivateCopiesThatGoWithTheWindow) {
  const std::string image = Image(SmallDisk().bytes);
  auto form = Window(Q(image));
  TFileBrowserForm* browser = form->FileBrowser();
  QList<QUrl> opened;
  // OpenUrl is replaced so the URL comes here instead of going to the desktop; returning true
  // counts as opened.
  browser->OpenUrl = [&opened](const QUrl& url) {
    opened << url;
    return true;
  };
  const QModelIndex readme = Row(*browser->Model(), "README.TXT");
  // Emitting activated takes the path a double-click or Enter takes: README.TXT is extracted to a
  // private copy and that copy is opened.
  emit browser->Tree->activated(readme);
  ASSERT_EQ(opened.size(), 1);
  const QString copy = opened.first().toLocalFile();
  EXPECT_TRUE(copy.endsWith("/README.TXT"));
  EXPECT_EQ(testing::ReadFile(copy.toStdString()).size(), 14u);
  // The copy sits in a folder of its own one level below the private folder, so the grandparent is
  // the folder whose permissions matter and that closing must remove.
  const QString privateFolder = QFileInfo(QFileInfo(copy).path()).path();
  EXPECT_EQ(QFileInfo(privateFolder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0)
      << "nobody else reads the copies";

  // Dragging hands over copies of what is selected, each drag in a folder of its own.
  const QList<QUrl> dragged = browser->ExtractedCopies({browser->Model()->NodeAt(readme),
                                                        browser->Model()->NodeAt(Row(*browser->Model(), "DOCS"))});
  ASSERT_EQ(dragged.size(), 2);
  EXPECT_NE(QFileInfo(dragged[0].toLocalFile()).path(), QFileInfo(copy).path());
  // DOCS is dragged as a folder, so its copy carries the whole subtree, checked through
  // SUB/DEEP.BIN.
  EXPECT_TRUE(QFileInfo(dragged[1].toLocalFile() + "/SUB/DEEP.BIN").isFile());

  // Closing the browser removes the private folder and every copy in it.
  browser->close();
  EXPECT_FALSE(QFileInfo::exists(privateFolder)) << "cleaned when the window closes";
}

TEST_F(FileBrowserTest, FiltersAndSortsAndMarksWhatTheMapCallsDamaged) {
  const TSmallDisk disk = SmallDisk();
  const std::string image = Image(disk.bytes);
  // The second sector of "Meeting notes.txt" unreadable: 1 sector per cluster, data from sector 33.
  SectorStates states(2880, SectorState::Good);
  // One state per sector. Clusters are numbered from 2, so cluster c starts at sector 33 + c - 2.
  // For a notesCluster of 4 the second sector would be 33 + 2 + 1 = 36.
  states[33 + disk.notesCluster - 2 + 1] = SectorState::Bad;
  std::string error;
  // The map is written where MapPathFor places it beside the image before the window opens, so the
  // tree is built with it.
  ASSERT_TRUE(WriteMapfile(MapPathFor(image), states, error)) << error;
  auto form = Window(Q(image));
  TFileBrowserForm* browser = form->FileBrowser();
  const TDirTreeModel& model = *browser->Model();

  const QModelIndex docs = Row(model, "DOCS");
  const QModelIndex notes = Row(model, "Meeting notes.txt", docs);
  // A damaged entry is drawn in dark red and its tooltip counts the bad sectors; an undamaged
  // entry has no foreground colour at all.
  EXPECT_EQ(notes.data(Qt::ForegroundRole).value<QColor>(), QColor(0xC0, 0, 0));
  EXPECT_TRUE(notes.data(Qt::ToolTipRole).toString().contains(T("坏扇区: 1")));
  EXPECT_FALSE(Row(model, "README.TXT").data(Qt::ForegroundRole).isValid());
  EXPECT_TRUE(browser->PropertiesText(*model.NodeAt(notes)).contains(T("坏扇区: 1")));

  // Only damaged files remain, with their folders kept so the path to them stays visible.
  browser->OnlyDamagedBox->setChecked(true);
  EXPECT_EQ(RowNames(model), QStringList{"DOCS"});
  EXPECT_EQ(RowNames(model, Row(model, "DOCS")), QStringList{"Meeting notes.txt"});
  EXPECT_TRUE(browser->Tree->isExpanded(Row(model, "DOCS"))) << "matches are shown opened out";
  browser->OnlyDamagedBox->setChecked(false);

  // The filter matches names as typed, case ignored, with the folders above the matches.
  browser->FilterEdit->setText("deep");
  // "deep" matches DEEP.BIN whatever the case; DOCS and SUB stay as its ancestors while README.TXT
  // and the other files drop out.
  EXPECT_EQ(RowNames(model), QStringList{"DOCS"});
  EXPECT_EQ(RowNames(model, Row(model, "SUB", Row(model, "DOCS"))), QStringList{"DEEP.BIN"});
  browser->FilterEdit->setText("nothing like it");
  EXPECT_EQ(model.rowCount(), 0);
  browser->FilterEdit->clear();

  // Any column sorts; folders stay first.
  browser->Tree->expand(Row(model, "DOCS"));
  // Whatever the column and direction, SUB stays above the files. By size descending 700 comes
  // before 0, by name descending "Meeting" before "EMPTY", and by time ascending the 1999 stamp
  // before the 2003 one, so all three give the same order.
  browser->Tree->sortByColumn(TDirTreeModel::ColumnSize, Qt::DescendingOrder);
  EXPECT_EQ(RowNames(model, Row(model, "DOCS")), (QStringList{"SUB", "Meeting notes.txt", "EMPTY.DAT"}));
  browser->Tree->sortByColumn(TDirTreeModel::ColumnName, Qt::DescendingOrder);
  EXPECT_EQ(RowNames(model, Row(model, "DOCS")), (QStringList{"SUB", "Meeting notes.txt", "EMPTY.DAT"}));
  browser->Tree->sortByColumn(TDirTreeModel::ColumnWritten, Qt::AscendingOrder);
  EXPECT_EQ(RowNames(model, Row(model, "DOCS")), (QStringList{"SUB", "Meeting notes.txt", "EMPTY.DAT"}));
  EXPECT_TRUE(browser->Tree->isExpanded(Row(model, "DOCS"))) << "sorting keeps folders open";

  QDir().mkpath(DRAVIK_SCREENSHOTS);
  browser->Tree->expandAll();
  browser->Tree->setCurrentIndex(Row(model, "Meeting notes.txt", Row(model, "DOCS")));
  QApplication::processEvents();
  browser->grab().save(QString(DRAVIK_SCREENSHOTS) + "/browser-damaged.png");
}

TEST_F(FileBrowserTest, AHostileDeepTreeOpensAndFilters) {
  // 4,000 nested folders on a 2.88 MB disk.
  fixtures::TGeometry g;
  // The builder gets a larger geometry in place of its default.
  g.totalSectors = 5760;
  g.sectorsPerFat = 17;
  g.sectorsPerTrack = 36;
  TFat12Builder disk(g);
  int parent = TFat12Builder::RootDir;
  constexpr int Levels = 4000;
  for (int i = 0; i < Levels; ++i) {
    char name[12];
    // The buffer holds 11 characters plus the terminator: "D", seven digits and three spaces of
    // empty extension. Level 42 becomes "D0000042   " and is shown as D0000042.
    std::snprintf(name, sizeof name, "D%07d   ", i);
    parent = disk.AddDir(parent, Entry(name, 0x10));
  }
  disk.AddFile(parent, Entry("BOTTOM  TXT"), "at the bottom");
  auto form = Window(Q(Image(disk.Build())));
  TFileBrowserForm* browser = form->FileBrowser();
  // Only the top folder is listed at first; hasChildren reports the rest without the test opening
  // them.
  EXPECT_EQ(RowNames(*browser->Model()), QStringList{"D0000000"});
  EXPECT_TRUE(browser->Model()->hasChildren(Row(*browser->Model(), "D0000000")));

  // Filtering must walk all 4,000 levels to reach BOTTOM.TXT; the loop then checks that each level
  // holds exactly the one matching ancestor.
  browser->FilterEdit->setText("bottom");
  QModelIndex at;
  for (int level = 0; level < Levels; ++level) {
    ASSERT_EQ(browser->Model()->rowCount(at), 1) << level;
    at = browser->Model()->index(0, 0, at);
  }
  EXPECT_EQ(browser->Model()->index(0, 0, at).data().toString(), "BOTTOM.TXT");
  // A copy must still be made of a file that deep, and showing the window must still paint the
  // filtered tree.
  const std::vector<const TDirTreeNode*> copies{browser->Model()->NodeAt(browser->Model()->index(0, 0, at))};
  ASSERT_EQ(browser->ExtractedCopies(copies).size(), 1);
  browser->show();
  QApplication::processEvents();
}

TEST_F(FileBrowserTest, ChangesTheDiskAllOrNothingAndShowsItAgain) {
  const std::string image = Image(SmallDisk().bytes);
  auto form = Window(Q(image));
  TFileBrowserForm* browser = form->FileBrowser();
  const TDirTreeModel& model = *browser->Model();
  browser->Tree->expand(Row(model, "DOCS"));

  // A new folder in the folder selected.
  Select(*browser, {Row(model, "DOCS")});
  // NewFolder creates the folder inside the selected folder and takes its name from AskName, here
  // nameAnswer_.
  nameAnswer_ = T("新文件夹");
  browser->NewFolder();
  EXPECT_TRUE(Row(model, T("新文件夹"), Row(model, "DOCS")).isValid()) << log_.join('\n').toStdString();
  EXPECT_TRUE(browser->Tree->isExpanded(Row(model, "DOCS"))) << "open folders stay open";

  // Renamed (F2's command): a name another entry has is refused, the image unchanged.
  Select(*browser, {Row(model, "README.TXT")});
  // DOCS is already a name in the root, so the rename fails and the image's bytes stay as they
  // were read before.
  nameAnswer_ = "DOCS";
  const std::vector<uint8_t> before = testing::ReadFile(image);
  browser->RenameSelected();
  EXPECT_EQ(testing::ReadFile(image), before);
  EXPECT_TRUE(log_.last().startsWith(T("重命名失败，镜像未改动: "))) << log_.last().toStdString();
  // A long name that does not fit 8.3 gets a generated short alias, which mdir lists as README~1
  // TXT.
  nameAnswer_ = "Read me.txt";
  browser->RenameSelected();
  EXPECT_TRUE(Row(model, "Read me.txt").isValid());
  EXPECT_NE(Mdir(image, "/").find("README~1 TXT"), std::string::npos) << Mdir(image, "/");

  // Deleted after the question; not when the answer is no.
  Select(*browser, {Row(model, "SUB", Row(model, "DOCS")), Row(model, "EMPTY.DAT", Row(model, "DOCS"))});
  // With confirm_ false the question is answered no: the image keeps its size and SUB stays in the
  // tree.
  confirm_ = false;
  browser->DeleteSelected();
  EXPECT_EQ(testing::ReadFile(image).size(), before.size());
  EXPECT_TRUE(Row(model, "SUB", Row(model, "DOCS")).isValid());
  confirm_ = true;
  Select(*browser, {Row(model, "SUB", Row(model, "DOCS")), Row(model, "EMPTY.DAT", Row(model, "DOCS"))});
  browser->DeleteSelected();
  // The question counts the selection, two entries here.
  EXPECT_EQ(questions_.last(), T("确定从镜像中删除所选的 2 项吗？"));
  EXPECT_FALSE(Row(model, "SUB", Row(model, "DOCS")).isValid());
  EXPECT_EQ(Mdir(image, "/DOCS").find("SUB"), std::string::npos);
  // fsck.fat -n only checks, and it must find no error after the deletion.
  EXPECT_EQ(RunCommand({"fsck.fat", "-n", image}).exitCode, 0) << RunCommand({"fsck.fat", "-n", image}).out;

  // Files from the desktop dropped onto a folder's row go into that folder.
  testing::WriteFile(dir_ / "letter.txt", {'d', 'e', 'a', 'r'});
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(Q(dir_ / "letter.txt"))});
  // scrollTo makes sure DOCS has an on-screen rectangle, so the drop point lands on its row.
  browser->Tree->scrollTo(Row(model, "DOCS"));
  const QPoint onDocs = browser->Tree->visualRect(Row(model, "DOCS")).center();
  // The enter event must be accepted before the drop, as in a real drag.
  QDragEnterEvent enter(onDocs, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(browser->Tree->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(onDocs, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(browser->Tree->viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  QApplication::processEvents();
  EXPECT_TRUE(Row(model, "letter.txt", Row(model, "DOCS")).isValid()) << log_.join('\n').toStdString();
  EXPECT_EQ(RunCommand({"mtype", "-i", image, "::/DOCS/letter.txt"}).out, "dear");
  // The change reloads the image in the main window too, so its log ends with a fresh Loaded line.
  EXPECT_EQ(form->Memo1->toPlainText().split('\n').last(), "Loaded... " + Q(image)) << "the main window listed it again";

  // A file made read-only is shown, never changed.
  ASSERT_EQ(chmod(image.c_str(), 0444), 0);
  // With the image at 0444, readable but not writable, it opens but offers no change.
  form->OpenImage(Q(image));
  EXPECT_TRUE(browser->Image().IsOpen());
  EXPECT_FALSE(browser->Image().Changeable());
  EXPECT_FALSE(browser->ButtonNewFolder->isEnabled());
  // The mode is restored before the next case.
  ASSERT_EQ(chmod(image.c_str(), 0644), 0);

  // A converted image is shown, never changed.
  form->OpenImage(Q(Samples + "/sample-track.img"));
  // sample-track.img is opened through a converted copy, so the browser shows it but offers no
  // change.
  EXPECT_FALSE(browser->Image().Changeable());
  EXPECT_FALSE(browser->ButtonNewFolder->isEnabled());
}

TEST_F(FileBrowserTest, ShowsDeletedEntriesGreyedAndRecoversThem) {
  const std::string image = Image(SmallDisk().bytes);
  // The command line deletes two entries before the window opens, so the browser starts from an
  // image that already holds deleted entries.
  ASSERT_EQ(RunCommand({DRAVIK_CLI, "delete", image, "\\DOCS\\Meeting notes.txt"}).exitCode, 0);
  ASSERT_EQ(RunCommand({DRAVIK_CLI, "delete", image, "\\README.TXT"}).exitCode, 0);
  auto form = Window(Q(image));
  TFileBrowserForm* browser = form->FileBrowser();
  const TDirTreeModel& model = *browser->Model();
  EXPECT_EQ(RowNames(model), QStringList{"DOCS"}) << "deleted entries only on request";

  browser->ShowDeletedBox->setChecked(true);
  // A deleted short entry loses its first character, shown as "_". Meeting notes.txt still shows
  // in full through its long name.
  EXPECT_EQ(RowNames(model), (QStringList{"DOCS", "_EADME.TXT"}));
  const QModelIndex readme = Row(model, "_EADME.TXT");
  EXPECT_EQ(readme.data(Qt::ForegroundRole).value<QColor>(), QColor(0x80, 0x80, 0x80));
  EXPECT_TRUE(readme.data(Qt::ToolTipRole).toString().contains(T("已删除, 可恢复")));
  const QModelIndex notes = Row(model, "Meeting notes.txt", Row(model, "DOCS"));
  ASSERT_TRUE(notes.isValid()) << RowNames(model, Row(model, "DOCS")).join(',').toStdString();
  // The deleted file stays under its live folder.
  EXPECT_EQ(model.parent(notes), Row(model, "DOCS"));

  // Taken out as recovery takes them: the size's bytes from the first cluster on, below their folders.
  Select(*browser, {readme, notes});
  EXPECT_FALSE(browser->ButtonDelete->isEnabled()) << "a deleted entry is not deleted again";
  folderAnswer_ = Q(dir_ / "back");
  // Extraction keeps the folder path of a deleted file: the one under DOCS comes out as
  // back/DOCS/Meeting notes.txt, while the top-level one lands directly in back.
  browser->ExtractSelected();
  EXPECT_EQ(testing::ReadFile(dir_ / "back/_EADME.TXT").size(), 14u);
  EXPECT_EQ(testing::ReadFile(dir_ / "back/DOCS/Meeting notes.txt"), std::vector<uint8_t>(700, 'n'));
  const QList<QUrl> copies = browser->ExtractedCopies({model.NodeAt(notes)});
  ASSERT_EQ(copies.size(), 1);
  EXPECT_TRUE(copies.first().toLocalFile().endsWith("/DOCS/Meeting notes.txt"));
  EXPECT_TRUE(browser->PropertiesText(*model.NodeAt(notes)).contains(T("已删除, 可恢复")));

  // The filter finds deleted entries too; hidden again, they are gone from the tree.
  browser->FilterEdit->setText("eadme");
  // "eadme" matches only the deleted top-level entry.
  EXPECT_EQ(RowNames(model), QStringList{"_EADME.TXT"});
  // A deleted match inside a live folder is shown opened out, as a live one is.
  browser->FilterEdit->setText("meeting");
  ASSERT_EQ(RowNames(model), QStringList{"DOCS"});
  EXPECT_TRUE(browser->Tree->isExpanded(Row(model, "DOCS")));
  EXPECT_EQ(RowNames(model, Row(model, "DOCS")), QStringList{"Meeting notes.txt"});
  browser->FilterEdit->clear();
  // Turning the box off removes the deleted entries from the tree again.
  browser->ShowDeletedBox->setChecked(false);
  EXPECT_EQ(RowNames(model), QStringList{"DOCS"});
}

TEST_F(FileBrowserTest, NothingRunsWhileATransferHoldsTheWindow) {
  const std::string image = Image(SmallDisk().bytes);
  auto form = Window(Q(image));
  TFileBrowserForm* browser = form->FileBrowser();
  bool busy = true;
  // Busy reports a transfer holding the window; while it returns true, each command must return
  // before doing anything.
  browser->Busy = [&busy] { return busy; };
  Select(*browser, {Row(*browser->Model(), "README.TXT")});
  folderAnswer_ = Q(dir_ / "out");
  nameAnswer_ = "X";
  browser->ExtractSelected();
  browser->NewFolder();
  browser->DeleteSelected();
  // Neither copies nor the output folder appear, the image equals a fresh build of the same disk,
  // and no question was asked.
  EXPECT_TRUE(browser->ExtractedCopies(browser->SelectedNodes()).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(folderAnswer_));
  EXPECT_EQ(testing::ReadFile(image), SmallDisk().bytes);
  EXPECT_TRUE(questions_.isEmpty());
}

}  // namespace
}  // namespace dravik
