// The window's commands that build disks, driven for real (offscreen): the new-image dialog and the
// image it writes (checked by fsck.fat and mtools), files dropped on an open image added to it or
// opened as before, failed adds leaving the image as it was, damaged images, and drops meanwhile
// a transfer runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>

#include "TestSupport.h"
#include "app/DialogAnswer.h"
#include "app/Unit1.h"
#include "app/WindowTexts.h"
#include "author/DiskFormats.h"
#include "fixtures/SimulatedDrive.h"
#include "platform/GbkText.h"
#include "skin/KvInfoDlg.h"

namespace dravik {
namespace {

using testing::ReadFile;
using testing::RunCommand;
using testing::TScratchDir;
using testing::WriteFile;

const std::string Samples = DRAVIK_SAMPLES;
const QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Logs are compared as UTF-8 text, which a failure shows readably.
std::string Log(TForm1& form) { return form.Memo1->toPlainText().toStdString(); }
QStringList LogLines(TForm1& form) { return form.Memo1->toPlainText().split('\n'); }

// What `dravik-cli open` prints, with extra lines after it.
std::string CliLog(const std::vector<std::string>& args, const QStringList& more = {}) {
  std::vector<std::string> argv{DRAVIK_CLI};
  argv.insert(argv.end(), args.begin(), args.end());
  QStringList lines = QString::fromUtf8(RunCommand(argv).out).split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return (lines + more).join('\n').toStdString();
}

// mtools on an image, its geometry taken as it is.
testing::TCommandResult Mtools(std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"env", "MTOOLS_SKIP_CHECK=1", "LC_ALL=C.UTF-8"});
  return RunCommand(argv);
}

// Names and labels in code page 936, as a Chinese DOS reads them.
testing::TCommandResult FsckFat(const std::string& image) { return RunCommand({"fsck.fat", "-n", "-c", "936", image}); }

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Acts on the new-image dialog once it is open, inside its modal loop.
void WhenNewImageDialogOpens(std::function<void(QDialog*)> act, int tries = 500) {
  QTimer::singleShot(tries == 500 ? 0 : 5, [act, tries] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if ((dialog == nullptr || dialog->objectName() != "kvChoiceDlg") && tries > 0)
      return WhenNewImageDialogOpens(act, tries - 1);
    ASSERT_NE(dialog, nullptr);
    act(dialog);
  });
}

TkvButton* ButtonOf(QDialog* dialog, const char* caption) {
  for (TkvButton* b : dialog->findChildren<TkvButton*>())
    if (b->text() == U(caption)) return b;
  return nullptr;
}

QRadioButton* CheckedSize(QDialog* dialog) {
  for (QRadioButton* r : dialog->findChildren<QRadioButton*>())
    if (r->isChecked()) return r;
  return nullptr;
}

// Picks the size (nullptr: keeps the one offered), types the label and presses press.
void AnswerNewImageDialog(const QString& size, const QString& label, const char* press = "确定",
                          QString* offered = nullptr) {
  WhenNewImageDialogOpens([=](QDialog* dialog) {
    if (offered != nullptr && CheckedSize(dialog) != nullptr) *offered = CheckedSize(dialog)->text();
    for (QRadioButton* r : dialog->findChildren<QRadioButton*>())
      if (r->text() == size) r->click();
    dialog->findChild<QLineEdit*>()->setText(label);
    ButtonOf(dialog, press)->click();
  });
}

class BuildDiskWindowTest : public ::testing::Test {
 protected:
  std::unique_ptr<TForm1> Window(const QStringList& args) {
    TFileChoosers c;
    c.SaveFile = [this](QWidget*, const QString& filter, int& selected) {
      ++saveAsked_;
      saveFilter_ = filter;
      selected = 0;
      return saveAnswer_;
    };
    return std::make_unique<TForm1>(args, c, TAssociationFolders{Q(dir_ / "data"), Q(dir_ / "config")});
  }
  static QString Q(const std::string& path) { return QString::fromStdString(path); }

  // A blank image made by mformat, with the files given (host path -> name in the root).
  std::string MformatImage(const std::string& name, const char* size,
                           const std::vector<std::pair<std::string, std::string>>& files = {}) {
    const std::string image = dir_ / name;
    EXPECT_EQ(Mtools({"mformat", "-C", "-i", image, "-f", size, "::"}).exitCode, 0);
    for (const auto& [host, inside] : files) EXPECT_EQ(Mtools({"mcopy", "-i", image, host, "::" + inside}).exitCode, 0);
    return image;
  }

  // Drags paths onto the window and drops them there as the desktop does; false when the window
  // did not take the drag.
  static bool SendDrop(TForm1& form, const std::vector<std::string>& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& p : paths) urls << QUrl::fromLocalFile(Q(p));
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(300, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QDropEvent drop(QPointF(300, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    return enter.isAccepted();
  }
  // Drops, then lets the window answer once the drop is over.
  static void Drop(TForm1& form, const std::vector<std::string>& paths) {
    EXPECT_TRUE(SendDrop(form, paths));
    QApplication::processEvents();
  }

  TScratchDir dir_;
  QString saveAnswer_, saveFilter_;
  int saveAsked_ = 0;
};

TEST_F(BuildDiskWindowTest, TheNewImageCommandMakesACleanImageAndOpensIt) {
  ASSERT_TRUE(testing::HaveProgram("fsck.fat") && testing::HaveProgram("mdir")) << "dosfstools, mtools";
  struct Case {
    uint16_t sizeKb;
    const char* label;      // UTF-8, "" for none
    const char* mdirLabel;  // what mdir reports, nullptr not to ask
  } cases[] = {
      {1440, "", "has no label"},
      {720, "Data", "is DATA"},
      {160, "", "has no label"},
      {1680, "", nullptr},
      {2880, "中文盘", nullptr},
  };
  {
    // The command's control sits in the caption bar beside the sector map's and the help button.
    auto form = Window({});
    EXPECT_TRUE(form->ButtonNewImg->toolTip().startsWith(U("新建镜像")));
    EXPECT_EQ(form->ButtonNewImg->geometry().right() + 3, form->ButtonSectorMap->x());
    EXPECT_EQ(form->ButtonNewImg->y(), form->ButtonSectorMap->y());
  }
  for (const Case& c : cases) {
    auto form = Window({});
    const std::string name = "new-" + std::to_string(c.sizeKb);
    saveAnswer_ = Q(dir_ / name);
    QString offered;
    // The size offered first is 1.44 MB: the first case keeps it.
    AnswerNewImageDialog(c.sizeKb == 1440 ? QString() : DiskSizeText(c.sizeKb), U(c.label), "确定", &offered);
    form->ButtonNewImgClick();
    EXPECT_EQ(offered, U("1.44 MB (3.5 英寸 高密度)"));
    EXPECT_EQ(saveFilter_, U("软盘镜像|*.img|其他文件|*.*"));
    const std::string image = dir_ / (name + ".img");
    EXPECT_EQ(ReadFile(image).size(), c.sizeKb * 1024u) << c.sizeKb;
    // fsck.fat checks a label byte by byte in a one-byte code page: a GBK label is beyond it.
    const testing::TCommandResult fsck = FsckFat(image);
    const std::string label = c.label;
    if (std::none_of(label.begin(), label.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; })) {
      EXPECT_EQ(fsck.exitCode, 0) << c.sizeKb << ": " << fsck.out << fsck.err;
    } else {
      EXPECT_TRUE(LogLines(*form).contains(U("-----     磁盘卷标:") + U(c.label) + "     ")) << Log(*form);
    }
    if (c.mdirLabel != nullptr) {
      const testing::TCommandResult mdir = Mtools({"mdir", "-i", image, "::"});
      EXPECT_EQ(mdir.exitCode, 0) << mdir.err;
      EXPECT_NE(mdir.out.find(c.mdirLabel), std::string::npos) << c.sizeKb << ": " << mdir.out;
    }
    // Opened as the window opens any image, then one line of what was made.
    EXPECT_EQ(form->ImagePath, Q(image));
    EXPECT_EQ(form->LoadResult, LoadedRaw);
    EXPECT_EQ(Log(*form), CliLog({"open", image}, {U("已新建空白镜像 ") + DiskSizeText(c.sizeKb)})) << c.sizeKb;
  }
  // Two images of the same size differ in their volume serial only.
  const std::vector<uint8_t> first = ReadFile(dir_ / "new-160.img");
  auto form = Window({});
  saveAnswer_ = Q(dir_ / "second.img");
  AnswerNewImageDialog(DiskSizeText(160), "");
  form->ButtonNewImgClick();
  std::vector<uint8_t> second = ReadFile(dir_ / "second.img");
  ASSERT_EQ(second.size(), first.size());
  constexpr size_t SerialAt = 39;
  EXPECT_FALSE(std::equal(first.begin() + SerialAt, first.begin() + SerialAt + 4, second.begin() + SerialAt));
  std::copy_n(first.begin() + SerialAt, 4, second.begin() + SerialAt);
  EXPECT_TRUE(second == first);
}

TEST_F(BuildDiskWindowTest, TheNewImageDialogChecksTheLabelAsksBeforeReplacingAndCanBeCancelled) {
  auto form = Window({});
  form->show();
  // A label that no volume holds keeps the dialog open with the reason; then cancelled.
  QString fault;
  bool stillOpen = false;
  WhenNewImageDialogOpens([&](QDialog* dialog) {
    dialog->findChild<QLineEdit*>()->setText("MUCH TOO LONG A LABEL");
    ButtonOf(dialog, "确定")->click();
    stillOpen = dialog->isVisible();
    for (QLabel* l : dialog->findChildren<QLabel*>())
      if (l->styleSheet().contains("color")) fault = l->text();
    QDir().mkpath(DRAVIK_SCREENSHOTS);
    dialog->grab().save(QString(DRAVIK_SCREENSHOTS) + "/new-image-dialog.png");
    ButtonOf(dialog, "取消")->click();
  });
  form->ButtonNewImgClick();
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(fault.startsWith(U("卷标不能使用: "))) << fault.toStdString();
  EXPECT_EQ(saveAsked_, 0) << "cancelled before the file chooser";

  // An existing file: kept when the question is answered 取消, replaced on 确定.
  WriteFile(dir_ / "old.img", Bytes("old"));
  saveAnswer_ = Q(dir_ / "old.img");
  AnswerNewImageDialog(DiskSizeText(720), "");
  AnswerDialogs({"取消"});
  form->ButtonNewImgClick();
  EXPECT_TRUE(ReadFile(dir_ / "old.img") == Bytes("old"));
  std::vector<TDialogAnswer> seen;
  AnswerNewImageDialog(DiskSizeText(720), "");
  AnswerDialogs({"确定"}, &seen);
  form->ButtonNewImgClick();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, U("是否覆盖") + saveAnswer_);
  EXPECT_EQ(ReadFile(dir_ / "old.img").size(), 720u * 1024);
  EXPECT_EQ(form->ImagePath, saveAnswer_);

  // A file that cannot be written: one line with the reason, nothing opened.
  saveAnswer_ = Q(dir_ / "no-such-folder/x.img");
  AnswerNewImageDialog(DiskSizeText(720), "");
  form->ButtonNewImgClick();
  EXPECT_TRUE(LogLines(*form).last().startsWith(U("新建镜像失败: "))) << LogLines(*form).last().toStdString();
  EXPECT_EQ(form->ImagePath, Q(dir_ / "old.img"));
}

TEST_F(BuildDiskWindowTest, DroppedFilesAndFoldersAreAddedToTheOpenImage) {
  const std::string image = MformatImage("disk.img", "1440");
  WriteFile(dir_ / "中文说明.txt", Bytes("说明"));
  ASSERT_TRUE(testing::MakeFolder(dir_ / "docs"));
  WriteFile(dir_ / "docs/readme.txt", Bytes("read me"));
  WriteFile(dir_ / "docs/a%2b.txt", Bytes("percent"));
  auto form = Window({Q(image)});
  std::vector<TDialogAnswer> seen;
  AnswerDialogs({"添加"}, &seen);
  Drop(*form, {dir_ / "中文说明.txt", dir_ / "docs"});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, DropQuestion());
  EXPECT_EQ(seen[0].focused, U("添加"));

  EXPECT_EQ(FsckFat(image).exitCode, 0) << FsckFat(image).out;
  EXPECT_EQ(Mtools({"mtype", "-i", image, "::docs/readme.txt"}).out, "read me");
  EXPECT_EQ(Mtools({"mtype", "-i", image, "::docs/a%2b.txt"}).out, "percent");
  // The window shows the image as it is now - its listing, as the command line lists it - and
  // what went in.
  const std::string expected =
      CliLog({"open", image}, {U("已添加 中文说明.txt (6 字节)"), U("已添加目录 docs (2 个文件, 14 字节)")});
  EXPECT_EQ(Log(*form), expected);
  EXPECT_NE(expected.find("\\中文说明.txt"), std::string::npos) << expected;
  EXPECT_NE(expected.find("\\docs\\readme.txt"), std::string::npos) << expected;
}

TEST_F(BuildDiskWindowTest, ADropAnsweredOpenOrCancelOrOnAnImageThatCannotChangeActsAsBefore) {
  const std::string image = MformatImage("disk.img", "1440");
  const std::vector<uint8_t> before = ReadFile(image);
  const std::string sample = Samples + "/sample.img";
  {
    auto form = Window({Q(image)});
    const std::string logBefore = Log(*form);
    AnswerDialogs({"取消"});
    Drop(*form, {sample});
    EXPECT_EQ(Log(*form), logBefore);
    EXPECT_EQ(form->ImagePath, Q(image));
    AnswerDialogs({"打开"});
    Drop(*form, {dir_ / "missing.img", sample});
    EXPECT_EQ(Log(*form), CliLog({"open", sample}));
    EXPECT_EQ(form->ImagePath, Q(sample));
  }
  EXPECT_TRUE(ReadFile(image) == before);
  // A converted image, the image of a drive and no image at all: opened at once, nothing asked.
  WriteFile(dir_ / "drive-a.img", before);
  testing::SetEnvironment("DRAVIK_DRIVE_A", dir_ / "drive-a.img");
  for (const QStringList& start : {QStringList{Q(Samples + "/sample-track.img")}, QStringList{"A:"}, QStringList{}}) {
    auto form = Window(start);
    if (!start.isEmpty()) {
      ASSERT_NE(form->LoadResult, LoadNothing) << start.join(',').toStdString();
    }
    SendDrop(*form, {sample});
    EXPECT_EQ(Log(*form), CliLog({"open", sample})) << start.join(',').toStdString();
  }
  unsetenv("DRAVIK_DRIVE_A");
  EXPECT_TRUE(ReadFile(dir_ / "drive-a.img") == before);
}

TEST_F(BuildDiskWindowTest, AFailedAddLeavesTheImageByteForByteAsItWas) {
  WriteFile(dir_ / "hello.txt", Bytes("hello"));
  WriteFile(dir_ / "small.txt", Bytes("small"));
  WriteFile(dir_ / "big.bin", std::vector<uint8_t>(200 * 1024, 0x5A));
  struct Case {
    const char* name;
    const char* size;
    std::vector<std::string> drops;
  } cases[] = {
      {"image full after a file that fits", "160", {dir_ / "small.txt", dir_ / "big.bin"}},
      {"a name the image holds", "1440", {dir_ / "small.txt", dir_ / "hello.txt"}},
      {"a source that does not exist", "1440", {dir_ / "small.txt", dir_ / "missing.txt"}},
      {"the image itself", "1440", {dir_ / "small.txt", dir_ / "image.img"}},
  };
  for (const Case& c : cases) {
    const std::string image = MformatImage("image.img", c.size, {{dir_ / "hello.txt", "HELLO.TXT"}});
    const std::vector<uint8_t> before = ReadFile(image);
    auto form = Window({Q(image)});
    const QStringList logBefore = LogLines(*form);
    AnswerDialogs({"添加"});
    Drop(*form, c.drops);
    EXPECT_TRUE(ReadFile(image) == before) << c.name;
    ASSERT_EQ(LogLines(*form).mid(0, logBefore.size()), logBefore) << c.name;
    ASSERT_EQ(LogLines(*form).size(), logBefore.size() + 1) << c.name << ": " << Log(*form);
    EXPECT_TRUE(LogLines(*form).last().startsWith(U("添加失败，镜像未改动: "))) << c.name;
    EXPECT_GT(LogLines(*form).last().size(), U("添加失败，镜像未改动: ").size() + 5) << "the reason";
    QFile::remove(Q(image));
  }
}

TEST_F(BuildDiskWindowTest, ADamagedImageIsChangedOnlyWhenTheUserSaysSo) {
  const std::string image = MformatImage("damaged.img", "1440");
  // The FAT copies differ: the second copy marks cluster 100 used.
  std::vector<uint8_t> bytes = ReadFile(image);
  const size_t secondFat = 512 + 9 * 512;
  bytes[secondFat + 150] = 0xFF;
  bytes[secondFat + 151] = 0x0F;
  WriteFile(image, bytes);
  WriteFile(dir_ / "note.txt", Bytes("note"));
  auto form = Window({Q(image)});
  std::vector<TDialogAnswer> seen;
  AnswerDialogs({"添加", "否"}, &seen);
  Drop(*form, {dir_ / "note.txt"});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[1].text.startsWith(U("镜像已损坏: "))) << seen[1].text.toStdString();
  EXPECT_EQ(seen[1].focused, U("否")) << "Enter does not change a damaged image";
  EXPECT_TRUE(ReadFile(image) == bytes);
  EXPECT_TRUE(LogLines(*form).last().startsWith(U("添加失败，镜像未改动: ")));

  AnswerDialogs({"添加", "是"});
  Drop(*form, {dir_ / "note.txt"});
  EXPECT_EQ(LogLines(*form).last(), U("已添加 note.txt (4 字节)"));
  EXPECT_EQ(Mtools({"mtype", "-i", image, "::note.txt"}).out, "note");
}

TEST_F(BuildDiskWindowTest, NothingChangesTheImageWhileATransferRuns) {
  const std::string image = MformatImage("disk.img", "1440");
  const std::vector<uint8_t> before = ReadFile(image);
  WriteFile(dir_ / "note.txt", Bytes("note"));
  auto form = Window({Q(image)});
  auto disk = std::make_shared<fixtures::TSimulatedDisk>();
  disk->medium.assign(2880 * 512, 0xF6);
  form->FloppyImg1.MakeDrive = fixtures::SimulatedDriveFactory(disk);
  form->VerifyWrites = false;
  // Any question or dialog of the commands tried meanwhile is recorded and closed, now or later.
  bool asked = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QDialog* open = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (open != nullptr && open->objectName() == "kvChoiceDlg") asked = true, open->reject();
    if (QDialog* message = InfoDlg().OpenDialog())
      for (QLabel* l : message->findChildren<QLabel*>())
        if (l->text() == DropQuestion()) asked = true, message->reject();
  });
  watch.start(5);
  // During the write: a drop, the new-image command by its control and by its handler.
  bool tried = false, acceptedDrops = true, newImageEnabled = true;
  QTimer::singleShot(0, [&] {
    tried = form->TransferRunning();
    acceptedDrops = form->acceptDrops();
    newImageEnabled = form->ButtonNewImg->isEnabled();
    SendDrop(*form, {dir_ / "note.txt"});
    form->ButtonNewImg->click();
    form->ButtonNewImgClick();
  });
  AnswerDialogs({"确定"});
  form->ButtonWriteDiskClick();
  // Whatever the drop may have left waiting runs now.
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 150) QApplication::processEvents();
  watch.stop();
  EXPECT_TRUE(tried);
  EXPECT_FALSE(acceptedDrops);
  EXPECT_FALSE(newImageEnabled);
  EXPECT_FALSE(asked);
  EXPECT_EQ(saveAsked_, 0);
  EXPECT_TRUE(ReadFile(image) == before);
  EXPECT_TRUE(form->ButtonNewImg->isEnabled());
}

TEST(WindowTextsTest, TheTextsOfBuildingDisksAreGbk) {
  QStringList texts{NewImageCaption(), NewImageSizePrompt(), NewImageLabelPrompt(), DropQuestion(), DropAddButton(),
                    DropOpenButton(), BadLabelText("x"), DamagedImageQuestion("x"), AddedFileLine("x", 1), AddedFolderLine("x", 1, 2),
                    AddFailedLine("x"), NewImageDoneLine(1440), NewImageFailedLine("x")};
  for (const TDiskFormat& format : DiskFormats()) texts << DiskSizeText(format.SizeKb);
  for (const QString& text : texts) {
    const std::string utf8 = text.toStdString();
    EXPECT_EQ(GbkToUtf8(Utf8ToGbk(utf8)), utf8) << utf8;
  }
  EXPECT_EQ(DiskFormats().size(), 9u);
  EXPECT_EQ(AddedFileLine("a%2b", 7), U("已添加 a%2b (7 字节)")) << "a name is not a pattern";
}

}  // namespace
}  // namespace dravik
