// The ImageDisk reader and writer: a hand-made file with every record type, the round trip
// through the writer, hostile files, and libdsk's dsktrans as the oracle both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "TestSupport.h"
#include "author/BlankImage.h"
#include "author/DiskFormats.h"
#include "fixtures/ImdFiles.h"
#include "formats/ArchiveImage.h"
#include "platform/WorkFolder.h"

namespace dravik {
namespace {

using fixtures::TBytes;
using testing::RunCommand;
using testing::TScratchDir;

// HandMadeImd returns the file together with the dump, state map and bad, deleted and missing
// counts it should read as, so the reader is checked against the fixture's own expectations.
TEST(ImdImage, HandMadeFileGivesEachSectorAtItsPlaceWithItsState) {
  const fixtures::THandMadeImd disk = fixtures::HandMadeImd();
  ASSERT_TRUE(LooksLikeImd(disk.file.data(), disk.file.size()));
  TArchiveDump dump;
  std::string error;
  ASSERT_TRUE(ReadImdImage(disk.file.data(), disk.file.size(), dump, error)) << error;
  EXPECT_TRUE(dump.Raw == disk.raw);
  EXPECT_TRUE(dump.States == disk.states);
  EXPECT_EQ(dump.Facts.Format, TArchiveFormat::Imd);
  // Version and date come from the file's header line; the date is given back in ISO order.
  EXPECT_EQ(dump.Facts.Version, "1.18");
  EXPECT_EQ(dump.Facts.Date, "2004-03-02T05:06:07");
  EXPECT_EQ(dump.Facts.Comment, "Hand-made test disk\r\nsecond line");
  EXPECT_EQ(dump.Facts.Cylinders, 40u);
  EXPECT_EQ(dump.Facts.Heads, 1u);
  EXPECT_EQ(dump.Facts.SectorsPerTrack, 8u);
  EXPECT_EQ(dump.Facts.BadSectors, disk.bad);
  EXPECT_EQ(dump.Facts.DeletedSectors, disk.deleted);
  EXPECT_EQ(dump.Facts.MissingSectors, disk.missing);
  // These pin the fixture's counts, so the equalities above cannot pass on counts that are all
  // zero.
  EXPECT_EQ(disk.bad, 4u);
  EXPECT_EQ(disk.deleted, 4u);
  EXPECT_EQ(disk.missing, 2u);
}

TEST(ImdImage, UnformattedTracksPastTheDiskAddNothing) {
  fixtures::THandMadeImd disk = fixtures::HandMadeImd();
  // Cylinders 40 and 41 lie past the 40-cylinder disk and carry no sectors.
  for (uint8_t cylinder : {40, 41}) {
    fixtures::TImdTrack empty;
    empty.cylinder = cylinder;
    disk.tracks.push_back(empty);
  }
  // A track on head 1 with no sectors; heads stay at 1, so tracks without sectors do not widen the
  // geometry.
  fixtures::TImdTrack side;
  side.head = 1;
  disk.tracks.push_back(side);
  // The file is rebuilt with an empty comment; the reader must still give back the fixture's dump
  // and states unchanged.
  const TBytes file = fixtures::ImdBytes("IMD 1.18: 02/03/2004 05:06:07", "", disk.tracks);
  TArchiveDump dump;
  std::string error;
  ASSERT_TRUE(ReadImdImage(file.data(), file.size(), dump, error)) << error;
  EXPECT_EQ(dump.Facts.Cylinders, 40u);
  EXPECT_EQ(dump.Facts.Heads, 1u);
  EXPECT_TRUE(dump.Raw == disk.raw);
  EXPECT_TRUE(dump.States == disk.states);
}

TEST(ImdImage, WriterGivesBackTheSameDumpAndStates) {
  const fixtures::THandMadeImd disk = fixtures::HandMadeImd();
  TArchiveFacts facts;
  // Geometry 40 x 1 x 8 fixes the dump at 320 sectors of 512 bytes.
  facts.Cylinders = 40, facts.Heads = 1, facts.SectorsPerTrack = 8;
  facts.Date = "2026-01-02T03:04:05";
  facts.Comment = "a comment with an end mark \x1A inside";
  // Every state a map can hold: good ones as data, unreadable ones as data errors, others unavailable.
  SectorStates states = disk.states;
  // Repaired and NotScraped are written as data errors and read back as Bad; Verified is written
  // as data and reads back Good.
  states[20] = SectorState::Repaired, states[21] = SectorState::NotScraped, states[22] = SectorState::Verified;
  SectorStates expected = states;
  expected[20] = expected[21] = SectorState::Bad, expected[22] = SectorState::Good;
  TBytes file;
  std::string error;
  ASSERT_TRUE(WriteImdImage(disk.raw, states, facts, file, error)) << error;
  // The first 31 bytes are the header line with its CRLF; the ISO date 2026-01-02 is written day
  // first as 02/01/2026.
  const std::string line(file.begin(), file.begin() + 31);
  EXPECT_EQ(line, "IMD 1.18: 02/01/2026 03:04:05\r\n");
  TArchiveDump dump;
  ASSERT_TRUE(ReadImdImage(file.data(), file.size(), dump, error)) << error;
  // The 0x1A byte is dropped from the comment, since in the file that byte ends the comment.
  EXPECT_EQ(dump.Facts.Comment, "a comment with an end mark  inside");
  EXPECT_TRUE(dump.States == expected);
  // A sector that was never read stays zeros: the writer keeps nothing of it.
  TBytes raw = disk.raw;
  EXPECT_TRUE(dump.Raw == raw);
  // Six bad sectors: the fixture's 4 plus sectors 20 and 21.
  EXPECT_EQ(dump.Facts.BadSectors, 6u);
  // Uniform sectors are one byte each: a blank disk is a small file.
  TBytes blank = MakeBlankImage(*FindDiskFormat(1440), "", 1);
  facts.Cylinders = 80, facts.Heads = 2, facts.SectorsPerTrack = 18;
  ASSERT_TRUE(WriteImdImage(blank, {}, facts, file, error)) << error;
  // Under 20,000 bytes for 2880 sectors, where the raw image is 1,474,560.
  EXPECT_LT(file.size(), 20000u);
  EXPECT_EQ(file[file.size() - 2], 2);  // the last sector: a filled record of zeros
}

TEST(ImdImage, WriterRefusesADumpThatIsNotItsGeometry) {
  TArchiveFacts facts;
  facts.Date = "2026-01-02T03:04:05";
  facts.Cylinders = 80, facts.Heads = 2, facts.SectorsPerTrack = 17;
  TBytes file;
  std::string error;
  // 80 x 2 x 17 gives a dump of the matching size but is not a PC geometry, so it is refused for
  // its geometry.
  EXPECT_FALSE(WriteImdImage(TBytes(80 * 2 * 17 * 512), {}, facts, file, error));
  EXPECT_NE(error.find("no PC floppy format"), std::string::npos) << error;
  facts.SectorsPerTrack = 18;
  // With 18 sectors the geometry is valid, but one 512-byte sector is not the 2880 sectors it
  // needs.
  EXPECT_FALSE(WriteImdImage(TBytes(512), {}, facts, file, error));
  EXPECT_NE(error.find("not the 2880 sectors"), std::string::npos) << error;
  // A state map is accepted empty, but 100 entries for 2880 sectors are refused.
  EXPECT_FALSE(WriteImdImage(TBytes(2880 * 512), SectorStates(100, SectorState::Good), facts, file, error));
  EXPECT_NE(error.find("map describes 100 sectors"), std::string::npos) << error;
}

TEST(ImdImage, HostileFilesAreRefusedWithTheirReason) {
  for (const fixtures::THostileImd& hostile : fixtures::HostileImds()) {
    TArchiveDump dump;
    std::string error;
    EXPECT_FALSE(ReadImdImage(hostile.bytes.data(), hostile.bytes.size(), dump, error)) << hostile.name;
    EXPECT_NE(error.find(hostile.reason), std::string::npos) << hostile.name << ": " << error;
  }
}

TEST(ImdImage, RecognisedByTheHeaderLineOnly) {
  // A header with no version or date, "IMD LibDsk: ", is still taken as ImageDisk.
  const TBytes libdsk = {'I', 'M', 'D', ' ', 'L', 'i', 'b', 'D', 's', 'k', ':', ' ', '\r', '\n', 0x1A};
  EXPECT_TRUE(LooksLikeImd(libdsk.data(), libdsk.size()));
  // Refused: a line with no colon, the wrong signature, the bare signature, and a colon that comes
  // only after 200 digits.
  const std::vector<std::string> others = {"IMD without a colon\r\n\x1A", "IMG 1.18: 01/01/2000\r\n\x1A", "IMD",
                                           "IMD " + std::string(200, '1') + ":"};
  for (const std::string& text : others) {
    const TBytes bytes(text.begin(), text.end());
    EXPECT_FALSE(LooksLikeImd(bytes.data(), bytes.size())) << text.substr(0, 30);
  }
  const TBytes blank = MakeBlankImage(*FindDiskFormat(1440), "", 1);
  // A raw FAT image is neither ImageDisk nor any archive format RecogniseArchive knows.
  EXPECT_FALSE(LooksLikeImd(blank.data(), blank.size()));
  EXPECT_EQ(RecogniseArchive(blank.data(), blank.size()), TArchiveFormat::None);
}

TEST(ImdImage, PcGeometriesAreTheFormatsOfDos) {
  struct TCase {
    uint32_t cylinders, heads, sectors;
    bool pc;
  };
  // 1680 KB (80 x 2 x 21) counts as a PC format, while 80 x 2 x 17, 79 cylinders and 40 x 2 x 18
  // do not.
  const TCase cases[] = {{40, 1, 8, true},   {40, 2, 9, true},   {80, 2, 9, true},  {80, 2, 15, true},
                         {80, 2, 18, true},  {80, 2, 21, true},  {80, 2, 36, true}, {80, 2, 17, false},
                         {79, 2, 18, false}, {40, 2, 18, false}, {0, 0, 0, false}};
  for (const TCase& c : cases)
    EXPECT_EQ(IsPcFloppyGeometry(c.cylinders, c.heads, c.sectors), c.pc) << c.cylinders << "/" << c.heads << "/" << c.sectors;
}

TEST(ImdImage, LoadsIntoTheWorkingFolderWithItsStatesAndNeverOverItsOwnSource) {
  TScratchDir dir;
  const fixtures::THandMadeImd disk = fixtures::HandMadeImd();
  testing::WriteFile(dir / "hand.imd", disk.file);
  TFloppyImg image;
  // hand.imd is converted into the working folder and opened as an archive image.
  ASSERT_EQ(image.LoadImage(dir / "hand.imd"), LoadedArchiveImage);
  // The test closes the handle itself and sets NoHandle before loading again.
  CloseHandle(image.ImageHandle);
  image.ImageHandle = NoHandle;
  // The temporary name is the upper-cased base name with the .Im~ suffix: hand.imd becomes
  // HAND.Im~.
  EXPECT_EQ(image.TempImagePath, InWorkFolder(image.WorkDir, "HAND.Im~"));
  EXPECT_TRUE(testing::ReadFile(image.TempImagePath) == disk.raw);
  EXPECT_TRUE(image.ArchiveStates == disk.states);
  EXPECT_EQ(image.ArchiveFacts.Format, TArchiveFormat::Imd);
  EXPECT_EQ(image.ArchiveFacts.BadSectors, 4u);
  ASSERT_NE(image.Root, nullptr);
  // The raw image it became carries no archive's states.
  ASSERT_EQ(image.LoadImage(image.TempImagePath), LoadedRaw);
  EXPECT_TRUE(image.ArchiveStates.empty());
  EXPECT_EQ(image.ArchiveFacts.Format, TArchiveFormat::None);

  // The opened file is the very file its conversion would be written to: X.IMD~ becomes X.Im~.
  const std::string own = image.WorkDir + "/OWN.Im~";
  testing::WriteFile(own, disk.file);
  EXPECT_EQ(image.LoadImage(own), LoadNothing);
  EXPECT_EQ(image.ImageHandle, FailedHandle);
  EXPECT_TRUE(testing::ReadFile(own) == disk.file);
  testing::RemoveFile(own);

  // A file of the format that cannot be read says why, naming the format.
  const fixtures::THostileImd hostile = fixtures::HostileImds().front();
  testing::WriteFile(dir / hostile.name, hostile.bytes);
  EXPECT_EQ(image.LoadImage(dir / hostile.name), LoadNothing);
  // rfind from position 0 checks that the message begins with "ImageDisk file: ".
  EXPECT_EQ(image.ArchiveError.rfind("ImageDisk file: ", 0), 0u) << image.ArchiveError;
  CloseHandle(image.ImageHandle);
  image.ImageHandle = NoHandle;
}

// libdsk's dsktrans, the independent reader and writer of the format, over mtools-made disks.
class ImdOracleTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // Both tools are needed; without either one the test is skipped rather than failed.
    if (!testing::HaveProgram("dsktrans") || !testing::HaveProgram("mformat"))
      GTEST_SKIP() << "needs libdsk-utils and mtools (test.sh installs them)";
  }
  // An mtools-made disk of the size with a file on it.
  TBytes MtoolsDisk(const std::string& kb) {
    const std::string image = dir_ / (kb + ".img");
    std::vector<std::string> format = {"mformat", "-C", "-i", image};
    // 1680 KB is given as explicit geometry: 80 tracks, 2 heads and 21 sectors, 80 x 2 x 21 = 3360
    // sectors of 512 bytes.
    if (std::string(kb) == "1680")
      format.insert(format.end(), {"-t", "80", "-h", "2", "-s", "21", "-c", "4", "-r", "1"});
    else
      format.insert(format.end(), {"-f", kb});
    format.push_back("::");
    // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a helper that returns a
    // value.
    EXPECT_EQ(RunCommand(format).exitCode, 0);
    testing::WriteFile(dir_ / "file.txt", TBytes(3000, 'x'));
    // A 3000-byte file is copied in so the disk holds data besides its empty FAT structures.
    EXPECT_EQ(RunCommand({"mcopy", "-i", image, dir_ / "file.txt", "::"}).exitCode, 0);
    return testing::ReadFile(image);
  }
  TScratchDir dir_;
};

TEST_P(ImdOracleTest, DsktransFilesReadAsTheirDumpAndOursReadBackThroughDsktrans) {
  const std::string kb = GetParam();
  const TBytes raw = MtoolsDisk(kb);
  // dsktrans writes its own ImageDisk file from the raw image.
  ASSERT_EQ(RunCommand({"dsktrans", "-itype", "raw", "-otype", "imd", dir_ / (kb + ".img"), dir_ / "theirs.imd"}).exitCode, 0);
  const TBytes theirs = testing::ReadFile(dir_ / "theirs.imd");
  TArchiveDump dump;
  std::string error;
  ASSERT_TRUE(RecogniseArchive(theirs.data(), theirs.size()) == TArchiveFormat::Imd);
  ASSERT_TRUE(ReadImdImage(theirs.data(), theirs.size(), dump, error)) << error;
  EXPECT_TRUE(dump.Raw == raw);
  // Every sector of libdsk's file reads as Good.
  EXPECT_TRUE(std::all_of(dump.States.begin(), dump.States.end(), [](SectorState s) { return s == SectorState::Good; }));

  TBytes ours;
  // The facts read from dsktrans's file are reused, with a fixed date for the writer's header
  // line.
  dump.Facts.Date = "2026-01-02T03:04:05";
  ASSERT_TRUE(WriteImdImage(raw, {}, dump.Facts, ours, error)) << error;
  testing::WriteFile(dir_ / "ours.imd", ours);
  // Our file, turned back to raw by dsktrans, must equal the mtools disk.
  ASSERT_EQ(RunCommand({"dsktrans", "-itype", "imd", "-otype", "raw", dir_ / "ours.imd", dir_ / "back.raw"}).exitCode, 0);
  EXPECT_TRUE(testing::ReadFile(dir_ / "back.raw") == raw);
}

// Each size runs the whole round trip in both directions.
INSTANTIATE_TEST_SUITE_P(PcSizes, ImdOracleTest,
                         ::testing::Values("160", "180", "320", "360", "720", "1200", "1440", "1680", "2880"));

}  // namespace
}  // namespace dravik
