// The main window's "文件信息" for real (offscreen): the image's digests beside sha256sum and md5sum,
// the counts of files, folders, deleted entries and damaged files, and the deleted entries listed.
#include <gtest/gtest.h>

#include <QApplication>

#include "TestSupport.h"
#include "app/DialogAnswer.h"
#include "app/Unit1.h"
#include "fixtures/Fat12Builder.h"
#include "rescue/Mapfile.h"

namespace dravik {
namespace {

using fixtures::TEntry;
using fixtures::TFat12Builder;
using testing::RunCommand;
using testing::TScratchDir;

QString T(const char* utf8) { return QString::fromUtf8(utf8); }

TEntry Entry(const char* shortName, uint8_t attr = 0x20) {
  TEntry entry;
  entry.shortName = shortName;
  entry.attr = attr;
  return entry;
}

TEST(ImageInfoTest, TellsDigestsAndCountsAndListsTheDeletedEntries) {
  TScratchDir dir;
  TFat12Builder disk;
  disk.AddFile(TFat12Builder::RootDir, Entry("KEEP    TXT"), "kept");
  const int docs = disk.AddDir(TFat12Builder::RootDir, Entry("DOCS       ", 0x10));
  const uint16_t hit = disk.AddFile(docs, Entry("HIT     BIN"), std::string(600, 'h'));
  disk.AddFile(docs, Entry("GONE    TXT"), std::string(100, 'g'));
  const std::string image = dir / "disk.img";
  disk.WriteTo(image);
  ASSERT_EQ(RunCommand({DRAVIK_CLI, "delete", image, "\\DOCS\\GONE.TXT"}).exitCode, 0);
  SectorStates states(2880, SectorState::Good);
  states[33 + hit - 2] = SectorState::Bad;
  std::string error;
  ASSERT_TRUE(WriteMapfile(MapPathFor(image), states, error)) << error;

  TForm1 form({QString::fromStdString(image)}, TFileChoosers{},
              TAssociationFolders{QString::fromStdString(dir / "data"), QString::fromStdString(dir / "config")});
  TDialogAnswer seen;
  AnswerNextDialog("查看删除", &seen);
  form.ShowImageInfo();
  const std::string sha256 = RunCommand({"sha256sum", image}).out.substr(0, 64);
  const std::string md5 = RunCommand({"md5sum", image}).out.substr(0, 32);
  EXPECT_TRUE(seen.text.contains("SHA-256: " + QString::fromStdString(sha256))) << seen.text.toStdString();
  EXPECT_TRUE(seen.text.contains("MD5: " + QString::fromStdString(md5)));
  for (const char* line : {"文件 2 个, 文件夹 1 个", "已删除 1 项, 其中可恢复 1 项", "受损文件 1 个"})
    EXPECT_TRUE(seen.text.contains(T(line))) << line << "\n" << seen.text.toStdString();
  EXPECT_EQ(form.Memo1->toPlainText().split('\n').last(), T("*\\DOCS\\_ONE.TXT  100 字节  已删除, 可恢复"));
}

// What is left of the 8.3 name 中文目录 after deletion ends in a GBK lead byte: the "\" after it stays
// a separator in the log.
TEST(ImageInfoTest, TheDeletedEntriesBelowADeletedChineseFolderKeepTheirSeparators) {
  TScratchDir dir;
  TFat12Builder disk;
  TEntry folder = Entry("\xD6\xD0\xCE\xC4\xC4\xBF\xC2\xBC   ", 0x10);
  folder.deleted = true;
  const int gone = disk.AddDir(TFat12Builder::RootDir, folder);
  disk.SetFat(disk.DirCluster(gone), 0);
  TEntry inner = Entry("INNER   TXT");
  inner.deleted = true;
  inner.firstCluster = 300;
  inner.size = 11;
  disk.WriteCluster(300, "inner bytes");
  disk.AddEntry(gone, inner);
  const std::string image = dir / "gone.img";
  disk.WriteTo(image);

  TForm1 form({QString::fromStdString(image)}, TFileChoosers{},
              TAssociationFolders{QString::fromStdString(dir / "data"), QString::fromStdString(dir / "config")});
  AnswerNextDialog("查看删除", nullptr);
  form.ShowImageInfo();
  EXPECT_EQ(form.Memo1->toPlainText().split('\n').last(), T("*\\_形哪柯%BC\\_NNER.TXT  11 字节  已删除, 可恢复"));
}

TEST(ImageInfoTest, TheStatesOfAnotherDisksTransferDoNotMarkTheImageDamaged) {
  TScratchDir dir;
  TFat12Builder disk;
  const uint16_t file = disk.AddFile(TFat12Builder::RootDir, Entry("FILE    BIN"), std::string(600, 'f'));
  const std::string image = dir / "clean.img";
  disk.WriteTo(image);
  TForm1 form({QString::fromStdString(image)}, TFileChoosers{},
              TAssociationFolders{QString::fromStdString(dir / "data"), QString::fromStdString(dir / "config")});
  // As a read of some other disk (or a write onto a bad floppy) left them before this image was opened.
  form.TransferStates = SectorStates(2880, SectorState::Good);
  form.TransferStates[33 + file - 2] = SectorState::Bad;
  TDialogAnswer seen;
  AnswerNextDialog("确定", &seen);
  form.ShowImageInfo();
  EXPECT_TRUE(seen.text.contains(T("受损文件: 没有扇区图"))) << seen.text.toStdString();
}

}  // namespace
}  // namespace dravik
