// The main window driven for real (offscreen): opening every sample format, unknown files, drops,
// start-up with and without an argument, the association as desktops see it, Qt's dialogs, save,
// extract, floppy read and write with their logs, progress bar and controls, the transfer guard
// on every path to the drive, and a screenshot with a sample loaded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <unistd.h>

#include <cstring>

#include "TestSupport.h"
#include "app/DialogAnswer.h"
#include "app/QtTranslation.h"
#include "app/Unit1.h"
#include "fixtures/Fat12Builder.h"
#include "fixtures/ImdFiles.h"
#include "fixtures/SampleDisk.h"
#include "fixtures/SimulatedDrive.h"
#include "platform/WorkFolderLock.h"
#include "skin/KvInfoDlg.h"

namespace dravik {
namespace {

using testing::RunCommand;
using testing::TScratchDir;

const std::string Samples = DRAVIK_SAMPLES;

// Splits the main window's log into lines, the form most tests compare against.
QStringList LogLines(TForm1& form) { return form.Memo1->toPlainText().split('\n'); }

// Runs the command-line tool with the given arguments and returns its output as lines. The empty
// last entry left by the trailing newline is dropped: "a\nb\n" splits into a, b and "", and the ""
// is removed, so the result lines up with LogLines.
QStringList CliLines(const std::vector<std::string>& args) {
  std::vector<std::string> argv{DRAVIK_CLI};
  argv.insert(argv.end(), args.begin(), args.end());
  QStringList lines = QString::fromUtf8(RunCommand(argv).out).split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

class MainWindowTest : public ::testing::Test {
 protected:
  // Each chooser returns the fixture's answer. The save chooser also reports saveFilter_ as the
  // filter picked, and the folder chooser records its title for tests that check it.
  TFileChoosers Choosers() {
    TFileChoosers c;
    c.OpenFile = [this](QWidget*, const QString&) { return openAnswer_; };
    c.SaveFile = [this](QWidget*, const QString&, int& selected) {
      selected = saveFilter_;
      return saveAnswer_;
    };
    c.ChooseFolder = [this](QWidget*, const QString& title) {
      folderTitle_ = title;
      return folderAnswer_;
    };
    return c;
  }
  // Association files go to data and config under the scratch folder, so no test touches the
  // user's own desktop files.
  TAssociationFolders Folders() { return {QString::fromStdString(dir_ / "data"), QString::fromStdString(dir_ / "config")}; }
  // Each window starts with the given arguments as if from the command line; an empty list is a
  // start without an argument.
  std::unique_ptr<TForm1> Window(const QStringList& args) { return std::make_unique<TForm1>(args, Choosers(), Folders()); }

  TScratchDir dir_;
  QString openAnswer_, saveAnswer_, folderAnswer_, folderTitle_;
  int saveFilter_ = 0;
};

TEST_F(MainWindowTest, LayoutOfTheWindow) {
  auto form = Window({});
  // The window keeps a fixed pixel layout: 493 by 309, the first system button 22 pixels from the
  // right edge, and the log and progress bar at fixed rectangles.
  EXPECT_EQ(form->size(), QSize(493, 309));
  EXPECT_EQ(form->windowTitle(), "Dravik");
  EXPECT_EQ(form->kvForm1->SysButton(0)->x(), 493 - 22);
  EXPECT_TRUE(form->kvForm1->SysButton(1)->isHidden()) << "no maximise";
  EXPECT_EQ(form->Memo1->geometry(), QRect(135, 30, 355, 259));
  EXPECT_EQ(form->ProgressBar1->geometry(), QRect(8, 292, 415, 11));
  EXPECT_EQ(form->ButtonLoadDisk->geometry(), QRect(15, 64, 90, 25));
  EXPECT_EQ(form->ButtonSaveImg->text(), QString::fromUtf8("保存镜像文件"));
  EXPECT_EQ(form->MemoHelp->size(), QSize(700, 480));
  EXPECT_TRUE(form->MemoHelp->isHidden());
  // With nothing opened, the log ends with its start line and ImagePath holds a single space.
  EXPECT_EQ(LogLines(*form).last(), "2005.7.12");
  EXPECT_EQ(form->ImagePath, " ");
  EXPECT_TRUE(form->acceptDrops());
}

TEST_F(MainWindowTest, OpensEveryFormatWithTheLogOfTheCli) {
  // Each sample format opened through the window logs the same lines as the command line's open of
  // that file. Every one but the raw sample.img is converted to a working copy whose path ends in
  // .Im~.
  for (const char* name : {"sample.img", "sample-track.img", "sample-msd.img", "sample-im.img"}) {
    const QString path = QString::fromStdString(Samples + "/" + name);
    auto form = Window({path});
    EXPECT_EQ(LogLines(*form), CliLines({"open", Samples + "/" + name})) << name;
    EXPECT_EQ(LogLines(*form).last(), "Loaded... " + path);
    if (std::string(name) != "sample.img") {
      EXPECT_TRUE(form->ImagePath.endsWith(".Im~")) << name;
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir_ / "data/applications/dravik.desktop")))
        << "a start with an argument leaves the association alone";
  }
  // A file of no known format still counts as loaded: the log says so and ImagePath names the file
  // itself.
  testing::WriteFile(dir_ / "notes.txt", {'h', 'i'});
  auto form = Window({QString::fromStdString(dir_ / "notes.txt")});
  EXPECT_EQ(LogLines(*form), (QStringList{"Unknown format loaded!", QString::fromStdString("Loaded... " + (dir_ / "notes.txt"))}));
  EXPECT_EQ(form->ImagePath, QString::fromStdString(dir_ / "notes.txt"));

  // Screenshot with sample.img shown; nothing is asserted on it.
  QDir().mkpath(DRAVIK_SCREENSHOTS);
  auto shown = Window({QString::fromStdString(Samples + "/sample.img")});
  shown->show();
  QApplication::processEvents();
  shown->grab().save(QString(DRAVIK_SCREENSHOTS) + "/window.png");
}

TEST_F(MainWindowTest, OnlyTheLastDroppedFileIsOpened) {
  auto form = Window({});
  form->show();
  QApplication::processEvents();
  // Two URLs in one drop. The first names a file never created and the second the sample, and the
  // log matches only the sample's open.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir_ / "first.img")),
                QUrl::fromLocalFile(QString::fromStdString(Samples + "/sample.img"))});
  QDragEnterEvent enter(QPoint(300, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(300, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &drop);
  EXPECT_EQ(LogLines(*form), CliLines({"open", Samples + "/sample.img"}));
}

TEST_F(MainWindowTest, AStartWithoutArgumentsWritesTheAssociation) {
  auto form = Window({});
  // A start with no argument writes the desktop entry, the default in mimeapps.list and a MIME
  // package, all under the fixture's folders.
  const QString entry = QString::fromStdString(dir_ / "data/applications/dravik.desktop");
  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.contains("Exec=\"" + QCoreApplication::applicationFilePath() + "\" %f")) << text.toStdString();
  QFile list(QString::fromStdString(dir_ / "config/mimeapps.list"));
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(list.readAll()).contains(QString(ImageMimeType) + "=dravik.desktop"));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(dir_ / "data/mime/packages/dravik.xml")));

  // The program moved: the command names the new path; the rest is not written again.
  const auto mimeTime = QFileInfo(QString::fromStdString(dir_ / "data/mime/packages/dravik.xml")).lastModified();
  // The package's time is taken before the second write, to show that only the desktop entry is
  // written again.
  ASSERT_TRUE(WriteAssociation("/opt/moved/dravik", Folders()));
  QFile moved(entry);
  ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(moved.readAll()).contains("Exec=\"/opt/moved/dravik\" %f"));
  EXPECT_EQ(QFileInfo(QString::fromStdString(dir_ / "data/mime/packages/dravik.xml")).lastModified(), mimeTime);
  // A folder that cannot be written ends the work quietly.
  testing::WriteFile(dir_ / "blocked", {0});
  // blocked is a file, so blocked/data cannot be made as a folder and WriteAssociation returns
  // false.
  EXPECT_FALSE(WriteAssociation("/x", {QString::fromStdString(dir_ / "blocked/data"), QString::fromStdString(dir_ / "c")}));
}

TEST_F(MainWindowTest, DesktopsSeeTheAssociation) {
  ASSERT_TRUE(testing::HaveProgram("xdg-mime")) << "xdg-utils";
  ASSERT_TRUE(WriteAssociation("/opt/dravik/dravik", Folders()));
  testing::WriteFile(dir_ / "disk.img", fixtures::SampleDisk().Build());
  // xdg-mime asks gio on a GNOME desktop, which reads the shared MIME database of the data folder.
  auto xdgMime = [this](std::vector<std::string> query) {
    // env sets the desktop and the XDG folders for this one command only, so xdg-mime reads the
    // association written under the scratch folder.
    std::vector<std::string> argv{"env", "XDG_CURRENT_DESKTOP=GNOME", "XDG_DATA_HOME=" + dir_ / "data",
                                  "XDG_CONFIG_HOME=" + dir_ / "config", "xdg-mime", "query"};
    argv.insert(argv.end(), query.begin(), query.end());
    const testing::TCommandResult result = RunCommand(argv);
    return QString::fromStdString(result.out).trimmed();
  };
  EXPECT_EQ(xdgMime({"filetype", dir_ / "disk.img"}), ImageMimeType);
  EXPECT_EQ(xdgMime({"default", ImageMimeType}), DesktopFileName);
  // An archive is known by its name, and by its signature under any other name.
  const fixtures::TBytes imd = fixtures::HandMadeImd().file;
  // disk.bin holds an ImageDisk file under another extension and must be known by its content;
  // disk.td0 and disk.cqm hold one byte and are known only by their extension.
  testing::WriteFile(dir_ / "disk.imd", imd);
  testing::WriteFile(dir_ / "disk.bin", imd);
  testing::WriteFile(dir_ / "disk.td0", {'x'});
  testing::WriteFile(dir_ / "disk.cqm", {'x'});
  EXPECT_EQ(xdgMime({"filetype", dir_ / "disk.imd"}), ImageDiskMimeType);
  EXPECT_EQ(xdgMime({"filetype", dir_ / "disk.bin"}), ImageDiskMimeType);
  EXPECT_EQ(xdgMime({"filetype", dir_ / "disk.td0"}), TelediskMimeType);
  EXPECT_EQ(xdgMime({"filetype", dir_ / "disk.cqm"}), CopyQmMimeType);
  for (const char* type : {ImageDiskMimeType, TelediskMimeType, CopyQmMimeType})
    EXPECT_EQ(xdgMime({"default", type}), DesktopFileName) << type;
}

TEST_F(MainWindowTest, ADroppedArchiveOpensWithItsStatesInTheSectorMap) {
  const fixtures::THandMadeImd disk = fixtures::HandMadeImd();
  testing::WriteFile(dir_ / "hand.imd", disk.file);
  auto form = Window({});
  form->show();
  QApplication::processEvents();
  auto drop = [&form](const std::string& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDragEnterEvent enter(QPoint(300, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    QDropEvent event(QPointF(300, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &event);
  };
  // The archive opens with the sector states it records, and its log matches the command line's
  // line for line.
  drop(dir_ / "hand.imd");
  EXPECT_EQ(form->LoadResult, LoadedArchiveImage);
  const QStringList lines = LogLines(*form);
  EXPECT_EQ(lines.join('\n').toStdString(), CliLines({"open", dir_ / "hand.imd"}).join('\n').toStdString());
  EXPECT_TRUE(lines.contains("ImageDisk image (1.18): 40 cylinders, 1 head, 8 sectors a track; 4 bad, 4 deleted, 2 missing"))
      << lines.join('\n').toStdString();
  EXPECT_TRUE(form->TransferStates == disk.states);
  // A map beside the archive wins; another image leaves the archive's states behind.
  const std::string good = "# map\n0x00000000 +\n0x00000000 0x00028000 +\n";
  // A map with a single block of 0x28000 bytes (163,840, i.e. 320 sectors of 512), all marked '+',
  // takes the place of the archive's own states.
  testing::WriteFile(dir_ / "hand.imd.map", fixtures::TBytes(good.begin(), good.end()));
  drop(dir_ / "hand.imd");
  EXPECT_TRUE(form->TransferStates == SectorStates(320, SectorState::Good));
  // Opening a raw image clears the states carried over from the archive.
  drop(Samples + "/sample.img");
  EXPECT_TRUE(form->TransferStates.empty());
}

// Runs inspect on the Qt dialog that the window opens next, then cancels it.
void InspectQtDialog(std::function<void(QFileDialog*)> inspect, int tries = 100) {
  // The check is posted to the event loop, which runs once the command's modal dialog has started.
  // If no file dialog is modal yet, it posts itself again, up to tries times, before failing.
  QTimer::singleShot(0, [inspect, tries] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr && tries > 0) return InspectQtDialog(inspect, tries - 1);
    ASSERT_NE(dialog, nullptr);
    inspect(dialog);
    // Rejecting the dialog ends its exec, so the command under test returns.
    dialog->reject();
  });
}

TEST_F(MainWindowTest, QtDialogsSpeakChineseAndShowTheFiltersAsWritten) {
  // The Chinese Qt translation must be loaded for the dialog's own labels to match.
  ASSERT_TRUE(LoadQtChineseTranslation()) << "qt6-translations-l10n";
  // QtFileChoosers gives the real Qt dialogs in place of the fixture's answers.
  TForm1 form({QString::fromStdString(Samples + "/sample.img")}, QtFileChoosers(), Folders());
  struct Case {
    void (TForm1::*command)();
    QStringList filters;
  } cases[] = {
      {&TForm1::ButtonLoadImgClick,
       {QString::fromUtf8("软盘镜像（*.img）"), QString::fromUtf8("档案镜像（*.imd *.td0 *.cqm）"), QString::fromUtf8("所有文件")}},
      {&TForm1::ButtonSaveImgClick, {QString::fromUtf8("软盘镜像"), QString::fromUtf8("其他文件")}},
      {&TForm1::ButtonExtractClick, {QString::fromUtf8("目录")}},
  };
  for (const Case& c : cases) {
    QStringList filters, buttons;
    QString lookIn;
    InspectQtDialog([&](QFileDialog* dialog) {
      // Filters are read from the combo only when it is shown, so a hidden combo leaves the list
      // empty.
      if (auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo"); combo != nullptr && combo->isVisible())
        for (int i = 0; i < combo->count(); ++i) filters << combo->itemText(i);
      for (QPushButton* button : dialog->findChild<QDialogButtonBox*>()->findChildren<QPushButton*>())
        buttons << button->text();
      lookIn = dialog->findChild<QLabel*>("lookInLabel")->text();
    });
    (form.*c.command)();
    EXPECT_EQ(filters, c.filters);
    EXPECT_TRUE(buttons.contains(QString::fromUtf8("取消"))) << buttons.join(",").toStdString();
    EXPECT_EQ(lookIn, QString::fromUtf8("查找范围："));
  }
}

TEST_F(MainWindowTest, SaveFollowsTheFilterAndAsksBeforeOverwriting) {
  auto form = Window({QString::fromStdString(Samples + "/sample-track.img")});
  // sample-track.img is saved as the raw image it converts to, so each saved file must equal
  // SampleDisk's build.
  const std::vector<uint8_t> raw = fixtures::SampleDisk().Build();
  struct Case {
    std::string name;
    int filter;
    std::string written;
  } cases[] = {{"disk", 0, "disk.img"}, {"plain", 1, "plain"}, {"disk.bin", 0, "disk.bin"}, {"other.bin", 1, "other.bin"}};
  for (const Case& c : cases) {
    saveAnswer_ = QString::fromStdString(dir_ / c.name);
    saveFilter_ = c.filter;
    AnswerNextDialog("确定");
    form->ButtonSaveImgClick();
    EXPECT_TRUE(testing::ReadFile(dir_ / c.written) == raw) << c.name;
  }
  // An existing file answered "取消" is left alone; "确定" replaces it.
  testing::WriteFile(dir_ / "keep.img", {'k'});
  saveAnswer_ = QString::fromStdString(dir_ / "keep.img");
  TDialogAnswer question;
  // The overwrite question is answered 取消 and its text recorded.
  AnswerNextDialog("取消", &question);
  form->ButtonSaveImgClick();
  EXPECT_EQ(testing::ReadFile(dir_ / "keep.img"), std::vector<uint8_t>{'k'});
  EXPECT_EQ(question.text, QString::fromUtf8("是否覆盖") + saveAnswer_);

  // The current image under its own name, another spelling or a hard link: refused with the warning.
  form->OpenImage(QString::fromStdString(dir_ / "disk.img"));
  // hard.img is another name for the same file. Together with the ./ spelling that makes three
  // paths to the open image, and each must be refused.
  ASSERT_EQ(link((dir_ / "disk.img").c_str(), (dir_ / "hard.img").c_str()), 0);
  for (const std::string& target : {dir_ / "disk.img", dir_.Path() + "/./disk.img", dir_ / "hard.img"}) {
    saveAnswer_ = QString::fromStdString(target);
    TDialogAnswer refusal;
    AnswerNextDialog("确定", &refusal);
    form->ButtonSaveImgClick();
    EXPECT_TRUE(refusal.text.startsWith(QString::fromUtf8("无法写入正在使用中的文件 "))) << target;
    EXPECT_EQ(refusal.iconWidth, 70) << "the warning icon";
    EXPECT_TRUE(testing::ReadFile(dir_ / "disk.img") == raw);
  }
}

TEST_F(MainWindowTest, ExtractReloadsAndWritesTheTree) {
  auto form = Window({QString::fromStdString(Samples + "/sample-msd.img")});
  // The folder chooser returns out and records its title.
  folderAnswer_ = QString::fromStdString(dir_ / "out");
  TDialogAnswer done;
  AnswerNextDialog("确定", &done);
  form->ButtonExtractClick();
  EXPECT_EQ(folderTitle_, QString::fromUtf8("选择源目录"));
  EXPECT_TRUE(done.text.startsWith(QString::fromUtf8("文件解压完毕!\n共 "))) << done.text.toStdString();
  // The Chinese long name must reach the file system intact.
  EXPECT_EQ(testing::ReadFile(dir_ / "out/中文说明.txt").size(), 10u);
}

TEST_F(MainWindowTest, ExtractLogsEachNodeItPassesOverAndShowsTheTotal) {
  fixtures::TFat12Builder disk;
  fixtures::TEntry hostile;
  // This long name holds a slash and an escape character, so extracting it would reach outside the
  // chosen folder. It is skipped and logged with the escape shown as \x1B, while GOOD.TXT is
  // written.
  hostile.shortName = "SLASH~1 TXT";
  hostile.longName = u"a/b\x1B.txt";
  disk.AddFile(fixtures::TFat12Builder::RootDir, hostile, "slash");
  fixtures::TEntry good;
  good.shortName = "GOOD    TXT";
  disk.AddFile(fixtures::TFat12Builder::RootDir, good, "good");
  disk.WriteTo(dir_ / "hostile.img");
  auto form = Window({QString::fromStdString(dir_ / "hostile.img")});
  folderAnswer_ = QString::fromStdString(dir_ / "out");
  TDialogAnswer done;
  AnswerNextDialog("确定", &done);
  form->ButtonExtractClick();
  // The total counts only what was written: one file of 4 bytes.
  EXPECT_EQ(done.text, QString::fromUtf8("文件解压完毕!\n共 1 个文件, 4 字节"));
  EXPECT_TRUE(LogLines(*form).contains(QString::fromUtf8("未解压 \\a/b\\x1B.txt: 名称会指向目录之外")))
      << LogLines(*form).join('|').toStdString();
}

// Another read (the command line's) holds the working folder: the window's read leaves the drive
// alone and says so, instead of writing the one image beside it.
TEST_F(MainWindowTest, AReadWhileAnotherHoldsTheWorkingFolderWaitsForNobodyAndSaysSo) {
  auto form = Window({});
  auto disk = std::make_shared<fixtures::TSimulatedDisk>();
  disk->medium = fixtures::SampleDisk().Build();
  form->FloppyImg1.MakeDrive = fixtures::SimulatedDriveFactory(disk);
  int error = 0;
  // The test takes the working folder's lock itself, as another read would, before the button is
  // pressed.
  THandle other = LockWorkFolder(form->FloppyImg1.WorkDir, false, &error);
  ASSERT_GT(other, 0) << std::strerror(error);
  form->ButtonLoadDiskClick();
  // The lock is released only after the read returned; the drive's open count of zero shows the
  // drive was never touched.
  CloseHandle(other);
  EXPECT_TRUE(LogLines(*form).contains(QString::fromUtf8("另一个读盘正在使用工作文件夹，请稍后再试")))
      << LogLines(*form).join('|').toStdString();
  EXPECT_EQ(disk->opens, 0);
  form->ButtonLoadDiskClick();
  EXPECT_EQ(LogLines(*form).last(), "Floppy disk read success!") << "the folder is free again";
}

// A disk whose boot sector cannot be read: the log names the file hit, by the layout that the
// FAT's media byte tells, as the command line's report does.
TEST_F(MainWindowTest, AReadWithoutSectorZeroNamesTheDamagedFile) {
  auto form = Window({});
  fixtures::TFat12Builder builder(fixtures::Floppy720());
  fixtures::TEntry file;
  file.shortName = "DATA    BIN";
  const uint16_t first = builder.AddFile(fixtures::TFat12Builder::RootDir, file, std::string(4096, 'd'));
  // Number of the file's second sector: its first cluster's byte offset over 512, plus one. An
  // offset of 6,144 would give 13.
  const uint32_t hit = builder.ClusterOffset(first) / 512 + 1;
  auto disk = std::make_shared<fixtures::TSimulatedDisk>();
  disk->medium = builder.Build();
  // Sector 0 and the file's sector both fail, so the layout must come from the FAT's media byte
  // rather than the boot sector.
  disk->badSectors = {0, hit};
  form->FloppyImg1.MakeDrive = fixtures::SimulatedDriveFactory(disk);
  form->ButtonLoadDiskClick();
  const QStringList log = LogLines(*form);
  EXPECT_TRUE(log.contains(QString::fromUtf8("受损文件: \\DATA.BIN  扇区 ") + QString::number(hit)))
      << log.join('|').toStdString();
}

TEST_F(MainWindowTest, FloppyReadAndWriteLogRulesBarAndControls) {
  auto form = Window({});
  auto disk = std::make_shared<fixtures::TSimulatedDisk>();
  disk->medium = fixtures::SampleDisk().Build();
  disk->badSectors = {300};
  form->FloppyImg1.MakeDrive = fixtures::SimulatedDriveFactory(disk);
  std::vector<bool> enabledDuringTransfer;
  // ProcessMessages runs while the transfer is under way, and each call records whether saving is
  // enabled at that moment.
  form->FloppyImg1.ProcessMessages = [&] { enabledDuringTransfer.push_back(form->ButtonSaveImg->isEnabled()); };
  form->ButtonLoadDiskClick();
  const QStringList log = LogLines(*form);
  EXPECT_EQ(log.last(), "Floppy disk read success!");
  EXPECT_TRUE(log.contains(QString::fromUtf8("Error: 扇区 300 (1)"))) << "the failed sector stays visible";
  EXPECT_EQ(form->ProgressBar1->value(), 0);
  EXPECT_TRUE(form->ImagePath.endsWith("/a.img"));
  EXPECT_FALSE(enabledDuringTransfer.empty());
  // Every recorded state was disabled, and the button is enabled again after the read.
  EXPECT_EQ(std::count(enabledDuringTransfer.begin(), enabledDuringTransfer.end(), true), 0);
  EXPECT_TRUE(form->ButtonSaveImg->isEnabled());

  // A write whose sector failed but was let pass is not a success; another error stops it.
  TDialogAnswer result;
  AnswerNextDialog("确定", &result);
  form->ButtonWriteDiskClick();
  EXPECT_EQ(result.text, QString::fromUtf8("写盘失败!"));
  // Write protection is another kind of error: the log names sector 0 and the drive's message, and
  // the bar is back at 0.
  disk->badSectors.clear();
  disk->writeProtected = true;
  AnswerNextDialog("确定", &result);
  form->ButtonWriteDiskClick();
  EXPECT_EQ(result.text, QString::fromUtf8("写盘失败!"));
  EXPECT_TRUE(LogLines(*form).contains(QString::fromUtf8("Error: 扇区0  错误代码: 300:磁盘写保护")));
  EXPECT_EQ(form->ProgressBar1->value(), 0);
  disk->writeProtected = false;
  AnswerNextDialog("确定", &result);
  form->ButtonWriteDiskClick();
  EXPECT_EQ(result.text, QString::fromUtf8("写盘成功，校验无误!"));

  // A drive that does not open (asked first whether to read only the sector left unread).
  disk->refuseOpen = true;
  // The drive now refuses to open. The first question, whether to reread only sector 300, is
  // answered 否, so a full read is tried, fails, and leaves no image.
  AnswerNextDialog("否");
  form->ButtonLoadDiskClick();
  EXPECT_EQ(LogLines(*form).last(), QString::fromUtf8("软盘读取失败，请检查是否其他进程在访问软盘！"));
  EXPECT_EQ(form->ImagePath, " ");
  AnswerNextDialog("确定", &result);
  form->ButtonWriteDiskClick();
  // With no image loaded, a write asks for one first.
  EXPECT_EQ(result.text, QString::fromUtf8("请先读取磁盘或者文件"));
}

TEST_F(MainWindowTest, EveryPathToTheDriveHoldsTheTransferGuard) {
  // The floppy is an image file named by the environment; another image waits to be opened.
  auto image = [](const char* shortName, const std::string& content) {
    fixtures::TFat12Builder disk;
    fixtures::TEntry file;
    file.shortName = shortName;
    disk.AddFile(fixtures::TFat12Builder::RootDir, file, content);
    return disk.Build();
  };
  // drive-a.img and copy.img hold the same content, so writing copy.img onto the drive can be
  // verified; other.img has a different file.
  testing::WriteFile(dir_ / "drive-a.img", image("FLOPPY  TXT", "on the floppy"));
  testing::WriteFile(dir_ / "copy.img", image("FLOPPY  TXT", "on the floppy"));
  testing::WriteFile(dir_ / "other.img", image("OTHER   TXT", "other"));
  // DRAVIK_DRIVE_A points drive A at an image file.
  setenv("DRAVIK_DRIVE_A", (dir_ / "drive-a.img").c_str(), 1);
  const QString other = QString::fromStdString(dir_ / "other.img");
  openAnswer_ = other;
  folderAnswer_ = QString::fromStdString(dir_ / "out");

  struct Case {
    const char* name;
    QStringList arguments;  // the start: the image opened first
    void (TForm1::*command)();  // nullptr: opening "A:"
    const char* notice;  // the message at the end, if any
  } cases[] = {
      {"extract after A:", {"A:"}, &TForm1::ButtonExtractClick, "文件解压完毕!"},
      {"open A:", {}, nullptr, nullptr},
      {"read", {}, &TForm1::ButtonLoadDiskClick, nullptr},
      {"write", {QString::fromStdString(dir_ / "copy.img")}, &TForm1::ButtonWriteDiskClick, "写盘成功，校验无误!"},
  };
  for (const Case& c : cases) {
    auto form = Window(c.arguments);
    // Another open during the transfer, by the button (disabled) and as a drop or start would.
    std::vector<bool> guarded;
    // Posted before the command, this runs the first time the transfer lets the event loop turn.
    // It records whether the guard was up and tries to open other both through the button and
    // directly.
    QTimer::singleShot(0, [&] {
      guarded.push_back(form->TransferRunning());
      form->ButtonLoadImg->click();
      form->OpenImage(other);
    });
    TDialogAnswer notice;
    if (c.notice != nullptr) AnswerNextDialog("确定", &notice);
    if (c.command != nullptr)
      (form.get()->*c.command)();
    else
      form->OpenImage("A:");
    // A single entry that is true: the timer ran once, and it ran during the transfer.
    EXPECT_EQ(guarded, std::vector<bool>{true}) << c.name;
    // The open tried during the transfer was refused.
    EXPECT_NE(form->ImagePath, other) << c.name;
    EXPECT_FALSE(form->TransferRunning()) << c.name;
    if (c.notice != nullptr) {
      // The extraction's closing message goes on with the total it wrote.
      EXPECT_TRUE(notice.text.startsWith(QString::fromUtf8(c.notice))) << c.name << ": " << notice.text.toStdString();
    }
    if (c.command == &TForm1::ButtonExtractClick) {
      const std::string text = "on the floppy";
      EXPECT_TRUE(testing::ReadFile(dir_ / "out/FLOPPY.TXT") == std::vector<uint8_t>(text.begin(), text.end()));
      EXPECT_FALSE(QFile::exists(QString::fromStdString(dir_ / "out/OTHER.TXT")));
    }
  }

  // A transfer started without the guard does not let the event loop run at all.
  auto form = Window({});
  bool ran = false;
  QTimer::singleShot(0, [&ran] { ran = true; });
  THandle handle = NoHandle;
  // ReadDisk is called directly, outside the window's guard; the posted timer must wait until
  // events are processed afterwards.
  ASSERT_TRUE(form->FloppyImg1.ReadDisk(handle, 'a'));
  CloseHandle(handle);
  EXPECT_FALSE(ran);
  QApplication::processEvents();
  EXPECT_TRUE(ran);
  // The variable is removed so later tests do not see it.
  unsetenv("DRAVIK_DRIVE_A");
}

TEST_F(MainWindowTest, TheFloppyCanBeAnImageFileNamedByTheEnvironment) {
  const std::vector<uint8_t> sample = fixtures::SampleDisk().Build();
  testing::WriteFile(dir_ / "drive-a.img", sample);
  setenv("DRAVIK_DRIVE_A", (dir_ / "drive-a.img").c_str(), 1);
  auto form = Window({});
  form->ButtonLoadDiskClick();
  EXPECT_EQ(LogLines(*form).last(), "Floppy disk read success!");
  // The image the read made holds exactly drive-a.img's bytes.
  EXPECT_TRUE(testing::ReadFile(form->ImagePath.toStdString()) == sample);

  fixtures::TFat12Builder other;
  fixtures::TEntry file;
  file.shortName = "NEW     TXT";
  other.AddFile(fixtures::TFat12Builder::RootDir, file, "new");
  testing::WriteFile(dir_ / "other.img", other.Build());
  form->OpenImage(QString::fromStdString(dir_ / "other.img"));
  TDialogAnswer result;
  AnswerNextDialog("确定", &result);
  form->ButtonWriteDiskClick();
  unsetenv("DRAVIK_DRIVE_A");
  EXPECT_EQ(result.text, QString::fromUtf8("写盘成功，校验无误!"));
  // After the write, drive-a.img holds other.img's bytes.
  EXPECT_TRUE(testing::ReadFile(dir_ / "drive-a.img") == other.Build());
}

TEST_F(MainWindowTest, TheWindowShowsALongListingAsItGoesAndTakesNoCommandMeanwhile) {
  // 5,000 files in one folder of 314 clusters.
  constexpr int Files = 5000;
  fixtures::TFat12Builder disk;
  fixtures::TEntry many;
  many.shortName = "MANY       ";
  many.attr = 0x10;
  const int folder = disk.AddDir(fixtures::TFat12Builder::RootDir, many, (Files + 2 + 15) / 16);
  for (int i = 0; i < Files; ++i) {
    fixtures::TEntry file;
    char name[12];
    // F%04d gives F0000 to F4999, each padded to an 11-character 8.3 name with TXT as extension.
    std::snprintf(name, sizeof name, "F%04d   TXT", i);
    file.shortName = name;
    disk.AddEntry(folder, file);
  }
  testing::WriteFile(dir_ / "many.img", disk.Build());
  auto form = Window({});
  form->show();
  // A timer of no interval runs whenever the window processes its messages.
  std::vector<int> linesSeen;
  bool buttonsEnabled = false;
  QTimer tick;
  // A zero-interval timer fires each time the event loop turns during the listing. It records how
  // many lines the log has and whether the open button was ever enabled.
  QObject::connect(&tick, &QTimer::timeout, [&] {
    linesSeen.push_back(form->Memo1->document()->blockCount());
    buttonsEnabled = buttonsEnabled || form->ButtonLoadImg->isEnabled();
  });
  tick.start(0);
  form->OpenImage(QString::fromStdString(dir_ / "many.img"));
  tick.stop();
  EXPECT_EQ(form->LoadResult, LoadedRaw);
  const int total = form->Memo1->document()->blockCount();
  // Each file adds at least one line to the log, so there are more than 5,000 lines.
  EXPECT_GT(total, Files);
  ASSERT_GE(linesSeen.size(), 10u) << "the window answered while the listing went on";
  // The first sample is above 1 and the last below the total, so lines appeared while the listing
  // ran rather than all at once at the end.
  EXPECT_GT(linesSeen.front(), 1);
  EXPECT_LT(linesSeen.back(), total) << "the lines were shown as they came";
  EXPECT_FALSE(buttonsEnabled) << "no other command could start meanwhile";
  EXPECT_TRUE(form->ButtonLoadImg->isEnabled());
}

TEST_F(MainWindowTest, AWriteOntoTheImageItselfIsRefused) {
  const std::vector<uint8_t> track = testing::ReadFile(Samples + "/sample-track.img");
  testing::WriteFile(dir_ / "t.img", track);
  // drive-a.img is a hard link to t.img, so writing the opened image to drive A would write onto
  // its own file.
  ASSERT_TRUE(testing::MakeHardLink(dir_ / "t.img", dir_ / "drive-a.img"));
  setenv("DRAVIK_DRIVE_A", (dir_ / "drive-a.img").c_str(), 1);
  auto form = Window({QString::fromStdString(dir_ / "t.img")});
  ASSERT_EQ(form->LoadResult, LoadedTrackImage);
  TDialogAnswer result;
  AnswerNextDialog("确定", &result);
  form->ButtonWriteDiskClick();
  unsetenv("DRAVIK_DRIVE_A");
  EXPECT_EQ(result.text, QString::fromUtf8("软盘驱动器指向的就是要写入的镜像文件，未写入"));
  EXPECT_TRUE(testing::ReadFile(dir_ / "t.img") == track);
  // The refusal leaves the write button usable.
  EXPECT_TRUE(form->ButtonWriteDisk->isEnabled());
}

TEST_F(MainWindowTest, AReadWithUnreadSectorsOffersToReadOnlyThoseAgain) {
  auto form = Window({});
  auto disk = std::make_shared<fixtures::TSimulatedDisk>();
  disk->medium = fixtures::PatternedDisk(2880, 0xF0, 2880);
  disk->timing.retries = 0;
  disk->flakySectors = {{300, 3}};  // read on the third try: the chunk, alone, then once more
  disk->badSectors = {700};
  form->FloppyImg1.MakeDrive = fixtures::SimulatedDriveFactory(disk);
  form->ButtonLoadDiskClick();
  // Sectors 300 and 700 stay unread after the first pass, so the log offers the reread and a map
  // is written beside the image.
  EXPECT_TRUE(LogLines(*form).contains(QString::fromUtf8("2个扇区未能读出，再按“读取软盘介质”可只重读这些扇区")));
  const std::string image = form->ImagePath.toStdString();
  EXPECT_EQ(testing::ReadFile(image + ".map").empty(), false) << "the map beside the image";

  // Yes: one pass over the two sectors, into the same image.
  TDialogAnswer question;
  AnswerNextDialog("是", &question);
  // transfers is cleared so the count below covers only this reread.
  disk->transfers.clear();
  form->ButtonLoadDiskClick();
  EXPECT_EQ(question.text, QString::fromUtf8("上次读盘有2个扇区未能读出，是否只重读这些扇区到同一镜像？"));
  EXPECT_EQ(question.focused, QString::fromUtf8("是")) << "Enter must not begin again over the recovered image";
  EXPECT_EQ(disk->transfers.size(), 12u) << "ten good sectors to know the disk, then 300 and 700";
  QStringList log = LogLines(*form);
  EXPECT_EQ(log.last(), "Floppy disk read success!");
  EXPECT_TRUE(log.contains(QString::fromUtf8("Error: 扇区 700 (1)")));
  EXPECT_TRUE(log.contains(QString::fromUtf8("1个扇区未能读出，再按“读取软盘介质”可只重读这些扇区")));
  std::vector<uint8_t> expected = disk->medium;
  // Sector 700 is still unreadable and stays zero-filled in the image, while 300 now holds the
  // disk's bytes.
  std::fill_n(expected.begin() + 700 * 512, 512, 0);
  EXPECT_TRUE(testing::ReadFile(image) == expected);

  // Another disk in the drive is refused; the offer stays.
  const std::vector<uint8_t> first = disk->medium;
  // A disk with other content fails the check against the map's good sectors, so nothing is reread
  // and the image is unchanged.
  disk->medium = fixtures::PatternedDisk(2880, 0xF0, 2880, 9);
  AnswerNextDialog("是");
  form->ButtonLoadDiskClick();
  EXPECT_EQ(LogLines(*form).last(), QString::fromUtf8("驱动器中的软盘不是上次读取的那张，没有重读任何扇区"));
  EXPECT_TRUE(testing::ReadFile(image) == expected);

  // No: read from scratch. A drive that stops answering ends the read without a success line.
  disk->medium = first;
  disk->badSectors = {250};
  // With StatusNoResponse the drive stops answering at sector 250, so the read ends there with 250
  // sectors in the image.
  disk->badStatus = StatusNoResponse;
  AnswerNextDialog("否");
  form->ButtonLoadDiskClick();
  log = LogLines(*form);
  EXPECT_EQ(log.last(), QString::fromUtf8("读盘在扇区250中止，镜像共250个扇区"));
  EXPECT_FALSE(log.contains("Floppy disk read success!"));
}

TEST_F(MainWindowTest, AResumeThatCannotCompareTheDiskAsksTheUser) {
  auto form = Window({});
  auto disk = std::make_shared<fixtures::TSimulatedDisk>();
  disk->medium = fixtures::PatternedDisk(2880, 0xF0, 2880);
  disk->timing.retries = 0;
  disk->badSectors = {700};
  form->FloppyImg1.MakeDrive = fixtures::SimulatedDriveFactory(disk);
  form->ButtonLoadDiskClick();
  const std::string image = form->ImagePath.toStdString();
  const std::vector<uint8_t> before = testing::ReadFile(image);
  // Now every sector but 700 fails: nothing good in the map can be compared.
  for (uint32_t s = 0; s < 2880; ++s) disk->badSectors.insert(s);
  // Every sector fails except 700, the one the first read left unread.
  disk->badSectors.erase(700);
  for (const char* answer : {"否", "是"}) {
    TDialogAnswer question;
    // Two dialogs follow each other. The posted handler clicks 是 on the first, the offer to
    // reread, then answers the second, which asks whether to go on without a comparison.
    QTimer::singleShot(0, [answer, &question] {
      for (TkvButton* b : InfoDlg().OpenDialog()->findChildren<TkvButton*>())
        if (b->text() == QString::fromUtf8("是")) b->click();
      AnswerNextDialog(answer, &question, 499);
    });
    form->ButtonLoadDiskClick();
    EXPECT_EQ(question.text, QString::fromUtf8("无法确认驱动器中的软盘就是上次读取的那张，仍然重读并合并到同一镜像吗？"));
    if (std::string(answer) == "否") {
      EXPECT_EQ(LogLines(*form).last(), QString::fromUtf8("无法确认驱动器中的软盘，没有重读任何扇区"));
      EXPECT_TRUE(testing::ReadFile(image) == before);
    } else {
      // Answered yes, sector 700 is reread and the image now equals the whole medium.
      EXPECT_EQ(LogLines(*form).last(), "Floppy disk read success!");
      EXPECT_TRUE(testing::ReadFile(image) == disk->medium);
    }
  }
}

TEST_F(MainWindowTest, AWriteIsReadBackUnlessTurnedOff) {
  auto form = Window({QString::fromStdString(Samples + "/sample.img")});
  auto disk = std::make_shared<fixtures::TSimulatedDisk>();
  // The medium starts filled with bytes unlike the sample, and sector 17's write is dropped, so
  // only the read-back can see that it failed.
  disk->medium.assign(2880 * 512, 0xF6);
  disk->droppedWrites = {17};
  form->FloppyImg1.MakeDrive = fixtures::SimulatedDriveFactory(disk);
  std::vector<std::pair<int, int>> bar;
  form->FloppyImg1.ProcessMessages = [&] { bar.push_back({form->ProgressBar1->value(), form->ProgressBar1->maximum()}); };
  TDialogAnswer result;
  AnswerNextDialog("确定", &result);
  form->ButtonWriteDiskClick();
  EXPECT_EQ(result.text, QString::fromUtf8("写盘失败! 校验不符: 扇区 17 (1)"));
  EXPECT_TRUE(LogLines(*form).contains(QString::fromUtf8("Error: 扇区17  校验: 读回的数据与镜像不同")));
  ASSERT_EQ(bar.size(), 48u) << "24 chunks written, 24 read back";
  EXPECT_EQ(bar[24], std::make_pair(1, 24)) << "the bar runs again for the verify pass";

  // With verification off, the dropped write goes unnoticed and the write reports success.
  form->VerifyWrites = false;
  AnswerNextDialog("确定", &result);
  form->ButtonWriteDiskClick();
  EXPECT_EQ(result.text, QString::fromUtf8("写盘成功!"));
}

TEST_F(MainWindowTest, SectorsThatCannotBeReadBackAreNamedApartFromMismatches) {
  auto form = Window({QString::fromStdString(Samples + "/sample.img")});
  auto disk = std::make_shared<fixtures::TSimulatedDisk>();
  disk->medium.assign(2880 * 512, 0xF6);
  disk->droppedWrites = {17};
  disk->flakySectors = {{40, 1000}, {41, 1000}};  // written, but never read back
  form->FloppyImg1.MakeDrive = fixtures::SimulatedDriveFactory(disk);
  TDialogAnswer result;
  AnswerNextDialog("确定", &result);
  form->ButtonWriteDiskClick();
  // Mismatched sectors and sectors that cannot be read back are listed in separate groups, each
  // with its count.
  EXPECT_EQ(result.text, QString::fromUtf8("写盘失败! 校验不符: 扇区 17 (1) 无法读回: 扇区 40, 41 (2)"));
}

}  // namespace
}  // namespace dravik
