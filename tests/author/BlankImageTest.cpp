// Blank images of every size, checked against mformat's boot parameters and FATs, fsck.fat,
// mdir and our own reading of them.
#include <gtest/gtest.h>

#include <cstring>

#include "TestSupport.h"
#include "author/BlankImage.h"
#include "author/ShortNames.h"
#include "fat/DirEntry.h"

namespace dravik {
namespace {

using testing::RunCommand;
using testing::TScratchDir;

constexpr size_t SerialOffset = 39;  // 4 bytes, then the 11 of the label
constexpr size_t BootParamsEnd = BootParamsOffset + sizeof(TBootParams);

// mformat's image of a size (1680 KB: the distribution format's own options), or empty.
std::vector<uint8_t> MformatImage(uint16_t sizeKb, const std::string& label, const TScratchDir& dir) {
  const std::string path = dir / ("mformat" + std::to_string(sizeKb) + ".img");
  std::vector<std::string> argv = {"mformat", "-C", "-i", path};
  if (sizeKb == 1680)
    argv.insert(argv.end(), {"-t", "80", "-h", "2", "-s", "21", "-c", "4", "-r", "1"});
  else
    argv.insert(argv.end(), {"-f", std::to_string(sizeKb)});
  if (!label.empty()) argv.insert(argv.end(), {"-v", label});
  argv.push_back("::");
  const testing::TCommandResult made = RunCommand(argv);
  EXPECT_EQ(made.exitCode, 0) << made.err;
  return made.exitCode == 0 ? testing::ReadFile(path) : std::vector<uint8_t>();
}

class BlankImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::HaveProgram("mformat") || !testing::HaveProgram("mdir") || !testing::HaveProgram("fsck.fat"))
      GTEST_SKIP() << "mtools and dosfstools are needed (test.sh installs them)";
    testing::SetEnvironment("MTOOLS_SKIP_CHECK", "1");
  }
  TScratchDir dir_;
};

TEST_F(BlankImageTest, EverySizeIsWhatMformatWritesAndReadsClean) {
  for (const std::string& label : {std::string(), std::string("DRAVIK DISK")}) {
    for (const TDiskFormat& format : DiskFormats()) {
      SCOPED_TRACE(std::to_string(format.SizeKb) + " KB, label \"" + label + "\"");
      std::string labelBytes;
      ASSERT_EQ(CheckVolumeLabel(label, labelBytes), "");
      const std::vector<uint8_t> ours = MakeBlankImage(format, labelBytes, 0x12345678);
      const std::vector<uint8_t> theirs = MformatImage(format.SizeKb, label, dir_);
      ASSERT_EQ(ours.size(), theirs.size());

      // The boot parameters but the serial; the FATs whole.
      EXPECT_EQ(std::vector<uint8_t>(ours.begin() + BootParamsOffset, ours.begin() + SerialOffset),
                std::vector<uint8_t>(theirs.begin() + BootParamsOffset, theirs.begin() + SerialOffset));
      EXPECT_EQ(std::vector<uint8_t>(ours.begin() + SerialOffset + 4, ours.begin() + BootParamsEnd),
                std::vector<uint8_t>(theirs.begin() + SerialOffset + 4, theirs.begin() + BootParamsEnd));
      EXPECT_EQ(LoadLe32(ours.data() + SerialOffset), 0x12345678u);
      const size_t fatsEnd = (1 + size_t{format.Boot.FatCount} * format.Boot.SectorsPerFat) * SectorBytes;
      EXPECT_EQ(std::vector<uint8_t>(ours.begin() + SectorBytes, ours.begin() + fatsEnd),
                std::vector<uint8_t>(theirs.begin() + SectorBytes, theirs.begin() + fatsEnd));
      EXPECT_EQ(ours[510], 0x55);
      EXPECT_EQ(ours[511], 0xAA);

      const std::string path = dir_ / "blank.img";
      testing::WriteFile(path, ours);
      const testing::TCommandResult fsck = RunCommand({"fsck.fat", "-n", path});
      EXPECT_EQ(fsck.exitCode, 0) << fsck.out << fsck.err;
      const testing::TCommandResult mdir = RunCommand({"mdir", "-i", path, "::"});
      EXPECT_EQ(mdir.exitCode, 0) << mdir.err;
      EXPECT_NE(mdir.out.find(label.empty() ? "has no label" : "is " + label), std::string::npos) << mdir.out;

      TFloppyImg image;
      ASSERT_EQ(image.LoadImage(path), LoadedRaw);
      TBootParams loaded = image.Boot;
      loaded.SectorCount = 0;  // LoadImage copies the 16-bit count into it
      EXPECT_EQ(std::memcmp(&loaded, ours.data() + BootParamsOffset, sizeof loaded), 0);
      EXPECT_EQ(image.Root->FirstChild, nullptr);  // the label entry is no file
      EXPECT_TRUE(BootReportLines(image.Boot)[10].ends_with(label.empty() ? "NO NAME    " : labelBytes));
    }
  }
}

TEST_F(BlankImageTest, ChineseLabelOpeningWithByteE5IsStoredAs05InTheRoot) {
  std::string labelBytes;
  ASSERT_EQ(CheckVolumeLabel("妃子笑", labelBytes), "");  // 妃 is E5 FA in GBK
  ASSERT_EQ(labelBytes, testing::Gbk("妃子笑") + "     ");
  const TDiskFormat& format = *FindDiskFormat(720);
  const std::vector<uint8_t> bytes = MakeBlankImage(format, labelBytes, NewVolumeSerial());
  const size_t root = (1 + size_t{format.Boot.FatCount} * format.Boot.SectorsPerFat) * SectorBytes;
  EXPECT_EQ(bytes[root], EntryKanjiE5);
  EXPECT_EQ(std::string(bytes.begin() + root + 1, bytes.begin() + root + 11), labelBytes.substr(1));
  EXPECT_EQ(std::string(bytes.begin() + 43, bytes.begin() + 54), labelBytes);  // the boot sector's copy as it is

  // fsck.fat cannot judge this label: it reads labels one byte a character, in code page 850 by
  // default, and calls a label whose bytes read as lower-case letters there not valid.
  const std::string path = dir_ / "label.img";
  testing::WriteFile(path, bytes);
  TFloppyImg image;
  ASSERT_EQ(image.LoadImage(path), LoadedRaw);
  EXPECT_EQ(image.Root->FirstChild, nullptr);
  EXPECT_EQ(std::string(image.Boot.VolumeLabel, sizeof image.Boot.VolumeLabel), labelBytes);
}

// mtools writes the checksum of a long-name run: ours must give the same for its short entry.
TEST_F(BlankImageTest, LongNameChecksumIsTheOneMtoolsWrites) {
  const std::string path = dir_ / "names.img";
  testing::WriteFile(path, MakeBlankImage(*FindDiskFormat(1440), "", 1));
  const std::string local = dir_ / "A long file name.text";
  testing::WriteFile(local, {'x'});
  const testing::TCommandResult copied = RunCommand({"mcopy", "-i", path, local, "::"});
  ASSERT_EQ(copied.exitCode, 0) << copied.err;
  const std::vector<uint8_t> bytes = testing::ReadFile(path);
  const uint8_t* entry = bytes.data() + 19 * SectorBytes;  // 1.44 MB: the root follows two FATs of 9 sectors
  size_t run = 0;
  while (entry[run * DirEntrySize + LongEntryField::Attr] == AttrLongName) ++run;
  ASSERT_EQ(run, 2u);
  const uint8_t* shortEntry = entry + run * DirEntrySize;
  const TShortName name(reinterpret_cast<const char*>(shortEntry), ShortNameBytes);
  for (size_t k = 0; k < run; ++k)
    EXPECT_EQ(entry[k * DirEntrySize + LongEntryField::Checksum], LongNameChecksum(name));
}

TEST(VolumeSerial, TwoSerialsMadeTogetherDiffer) { EXPECT_NE(NewVolumeSerial(), NewVolumeSerial()); }

}  // namespace
}  // namespace dravik
