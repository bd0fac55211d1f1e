// The boot-parameter report and the log of opening an image, byte for byte in GBK.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "fixtures/Fat12Builder.h"
#include "session/OpenImageLog.h"

namespace dravik {
namespace {

using fixtures::TFat12Builder;
using testing::Gbk;
using testing::TScratchDir;

// The rule of 58 dashes opens and closes the report, around 11 parameter lines, 13 lines in all.
const std::string Rule(58, '-');

TEST(BootReport, ShowsTheParametersOfA144MbDisk) {
  TScratchDir dir;
  TFat12Builder().WriteTo(dir / "disk.img");
  TFloppyImg image;
  ASSERT_EQ(image.LoadImage(dir / "disk.img"), LoadedRaw);
  std::vector<std::string> expected = {
      Rule,
      Gbk("-----     每扇区字节数:512"),
      Gbk("-----     每簇扇区数:1"),
      Gbk("-----     磁头(面)数:2"),
      Gbk("-----     单面磁道数:80"),
      Gbk("-----     每磁道扇区数:18"),
      Gbk("-----     总扇区数:2880"),
      Gbk("-----     FAT数:2"),
      Gbk("-----     每FAT扇区数:9"),
      Gbk("-----     描述介质:240"),
      Gbk("-----     磁盘卷标:NO NAME    "),
      Gbk("-----     文件系统类型:FAT12   "),
      Rule,
  };
  // The label and the file-system type keep the trailing spaces of their fixed-width fields.
  EXPECT_EQ(BootReportLines(image.Boot), expected);
}

TEST(BootReport, StaysWholeWithoutGeometryAndStopsTextAtAZeroByte) {
  // Every field is zero except the total, so the lines that divide by heads or sectors per track
  // must still come out.
  TBootParams boot{};
  boot.TotalSectors = 2880;
  // Text stops at the first zero byte, so the label shows as "AB".
  std::memcpy(boot.VolumeLabel, "AB\0CDEFGHIJ", 11);
  std::memcpy(boot.FileSystemType, "FAT12\0\0\0", 8);
  std::vector<std::string> lines = BootReportLines(boot);
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[4], Gbk("-----     单面磁道数:0"));
  EXPECT_EQ(lines[10], Gbk("-----     磁盘卷标:AB"));
  EXPECT_EQ(lines[11], Gbk("-----     文件系统类型:FAT12"));
}

TEST(OpenImageLog, ListsReportsAndNamesThePath) {
  TScratchDir dir;
  TFat12Builder disk;
  fixtures::TEntry readme;
  readme.shortName = "README  TXT";
  readme.writeStamp = fixtures::DosStamp(2005, 7, 12, 9, 5, 0);
  disk.AddFile(TFat12Builder::RootDir, readme, std::string(1234, 'r'));
  disk.WriteTo(dir / "disk.img");

  TFloppyImg image;
  std::vector<std::string> log;
  // Listing lines come through TestInfo and the other lines through the callback, both into one
  // log, so their order is checked across the two.
  image.TestInfo = [&log](TFloppyImg*, const std::string& line) { log.push_back(line); };
  std::string imagePath;
  const std::string path = " " + (dir / "disk.img");
  EXPECT_EQ(OpenImageWithLog(image, path, imagePath, [&log](const std::string& l) { log.push_back(l); }), LoadedRaw);
  // The root line and README.TXT, then the 13 report lines, then "Loaded...".
  ASSERT_EQ(log.size(), 2u + 13u + 1u);
  EXPECT_EQ(log[0], Gbk("           <DIR>    2241980年0月0日 0:0:0  "));
  EXPECT_EQ(log[1], Gbk("   A     1234  2005年7月12日 9:5:0  \\README.TXT"));
  EXPECT_EQ(log[2], Rule);
  EXPECT_EQ(log.back(), "Loaded... " + path);
  EXPECT_EQ(imagePath, path) << "the path is kept as given";
  // OpenImageWithLog closes the handle once the image is loaded, but keeps the tree.
  EXPECT_EQ(image.ImageHandle, NoHandle);
  EXPECT_NE(image.Root, nullptr) << "the tree stays after the handle is closed";
}

TEST(OpenImageLog, AnUnknownFileGivesExactlyTwoLines) {
  TScratchDir dir;
  testing::WriteFile(dir / "notes.txt", {'h', 'i'});
  TFloppyImg image;
  std::vector<std::string> log;
  image.TestInfo = [&log](TFloppyImg*, const std::string& line) { log.push_back(line); };
  std::string imagePath;
  EXPECT_EQ(OpenImageWithLog(image, dir / "notes.txt", imagePath, [&log](const std::string& l) { log.push_back(l); }),
            LoadNothing);
  // An unknown file gives only the refusal and the "Loaded..." line, with no report between them.
  EXPECT_EQ(log, (std::vector<std::string>{"Unknown format loaded!", "Loaded... " + (dir / "notes.txt")}));
  EXPECT_EQ(imagePath, dir / "notes.txt");
  EXPECT_EQ(image.ImageHandle, NoHandle);
}

}  // namespace
}  // namespace dravik
