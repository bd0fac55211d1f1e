// dravik-cli over archive images (a table of formats, each made by libdsk's dsktrans): opening,
// info, listing and saving as the raw dump, the states an archive recorded in damage, list --map
// and map, saving and reading as ImageDisk, and hostile files that leave no file behind.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "fixtures/ImdFiles.h"
#include "rescue/Mapfile.h"

namespace dravik {
namespace {

using fixtures::TBytes;
using testing::RunCommand;
using testing::TCommandResult;
using testing::TScratchDir;

// Runs dravik-cli as a process over archive disk images. For each row of ArchiveRows, the
// parameterised suite makes a 720 KB mtools disk holding one file and converts it with dsktrans.
// It then checks opening, info, listing, raw saves, and ImageDisk saves that carry sector states
// from a rescue map. The ImdCommands tests use hand-made and hostile ImageDisk files from the
// fixtures, a tiny mounted file system, and reads from a file that stands for a drive. Every run
// sets TMPDIR, so conversions land under ~DiskImage~ in a folder the tests can inspect. Cli holds
// the path of the built dravik-cli.
const std::string Cli = DRAVIK_CLI;

// A format as dsktrans writes it, and what Dravik calls it.
struct TArchiveRow {
  // dsktransType is the -otype name, extension names the archive file, and formatName must appear
  // in the open output and in info's format.
  const char* dsktransType;
  const char* extension;
  const char* formatName;
};
// Teledisk and CopyQM join with a row each: {"tele", ".td0", "Teledisk"}, {"copyqm", ".cqm", "CopyQM"}.
const TArchiveRow ArchiveRows[] = {
    {"imd", ".imd", "ImageDisk"}, {"tele", ".td0", "Teledisk"}, {"copyqm", ".cqm", "CopyQM"}};

// Runs dravik-cli with its working folder in folder.
TCommandResult RunIn(const TScratchDir& dir, std::vector<std::string> args) {
  // Puts env TMPDIR=<scratch> in front of Cli and the args, so conversion files go into the
  // scratch folder.
  args.insert(args.begin(), {"env", "TMPDIR=" + dir.Path(), Cli});
  return RunCommand(args);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ArchiveCommandTest : public ::testing::TestWithParam<TArchiveRow> {
 protected:
  void SetUp() override {
    if (!testing::HaveProgram("dsktrans") || !testing::HaveProgram("mformat") || !testing::HaveProgram("mcopy"))
      GTEST_SKIP() << "needs libdsk-utils and mtools (test.sh installs them)";
    // A 720 KB disk with a file of five clusters (sectors 14 to 23).
    ASSERT_EQ(RunCommand({"mformat", "-C", "-f", "720", "-i", dir_ / "disk.img", "::"}).exitCode, 0);
    TBytes content(5000);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 13 + i / 256);
    testing::WriteFile(dir_ / "FILE.BIN", content);
    ASSERT_EQ(RunCommand({"mcopy", "-i", dir_ / "disk.img", dir_ / "FILE.BIN", "::"}).exitCode, 0);
    archive_ = dir_ / (std::string("disk") + GetParam().extension);
    // Converts the raw disk into the row's archive format, which every test in the suite then
    // opens.
    ASSERT_EQ(RunCommand({"dsktrans", "-itype", "raw", "-otype", GetParam().dsktransType, dir_ / "disk.img", archive_}).exitCode, 0);
  }
  TScratchDir dir_;
  std::string archive_;
};

TEST_P(ArchiveCommandTest, OpensListsAndSavesAsTheRawImage) {
  const TCommandResult open = RunIn(dir_, {"open", archive_});
  ASSERT_EQ(open.exitCode, 0) << open.err;
  EXPECT_TRUE(Contains(open.out, "\\FILE.BIN")) << open.out;
  EXPECT_TRUE(Contains(open.out, std::string(GetParam().formatName) + " image")) << open.out;
  // Open reports the counts of bad, deleted and missing sectors just before the Loaded line.
  EXPECT_TRUE(Contains(open.out, "0 bad, 0 deleted, 0 missing\nLoaded... " + archive_ + "\n")) << open.out;

  const TCommandResult info = RunIn(dir_, {"info", "--json", archive_});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  const nlohmann::json facts = nlohmann::json::parse(info.out);
  EXPECT_EQ(facts["format"], GetParam().formatName);
  // 80 cylinders of 9 sectors on two heads make 1440 sectors, which is the 720 KB disk.
  EXPECT_EQ(facts["total_sectors"], 1440);
  EXPECT_EQ(facts["archive"]["cylinders"], 80);
  EXPECT_EQ(facts["archive"]["sectors_per_track"], 9);
  EXPECT_EQ(facts["archive"]["bad_sectors"], 0);
  EXPECT_EQ(RunIn(dir_, {"list", archive_}).out, RunIn(dir_, {"list", dir_ / "disk.img"}).out);
  const nlohmann::json raw = nlohmann::json::parse(RunIn(dir_, {"info", "--json", dir_ / "disk.img"}).out);
  EXPECT_EQ(raw["format"], "raw");
  // A raw image has no archive section in info, and its format is reported as raw.
  EXPECT_TRUE(raw["archive"].is_null());

  // The raw dump, also under a name that ends in .imd when the format says so.
  for (const std::vector<std::string>& save : {std::vector<std::string>{"save", archive_, dir_ / "out.raw"},
                                               {"save", "--format", "raw", archive_, dir_ / "raw.imd"}}) {
    const TCommandResult r = RunIn(dir_, save);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(testing::ReadFile(save.back()) == testing::ReadFile(dir_ / "disk.img")) << save.back();
  }
}

TEST_P(ArchiveCommandTest, SavedAsImageDiskWithTheMapItKeepsBadSectorsAsDamage) {
  // Sectors 16 and 17 (the file's second cluster) bad in the map beside the image, 30 never read.
  const std::string map = "# map\n0x00000000 ?\n0x00000000 0x00002000 +\n0x00002000 0x00000400 -\n"
                          "0x00002400 0x00001800 +\n0x00003C00 0x00000200 ?\n0x00003E00 0x000B0200 +\n";
  // A map named after the image plus .map is picked up when that image is saved.
  testing::WriteFile(dir_ / "disk.img.map", TBytes(map.begin(), map.end()));
  const std::string saved = dir_ / "saved.imd";
  TCommandResult r = RunIn(dir_, {"save", dir_ / "disk.img", saved});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const TBytes file = testing::ReadFile(saved);
  ASSERT_GT(file.size(), 10u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 10), "IMD 1.18: ");

  const nlohmann::json info = nlohmann::json::parse(RunIn(dir_, {"info", "--json", saved}).out);
  EXPECT_EQ(info["archive"]["bad_sectors"], 2);
  EXPECT_EQ(info["archive"]["missing_sectors"], 1);
  EXPECT_TRUE(Contains(info["archive"]["comment"].get<std::string>(), "Dravik")) << info.dump();
  r = RunIn(dir_, {"list", saved, "--map"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Both bad sectors fall inside FILE.BIN, so the list marks it as damaged.
  EXPECT_TRUE(Contains(r.out, "\\FILE.BIN  [damaged: 2 sectors]")) << r.out;
  r = RunIn(dir_, {"damage", "--json", saved});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json damage = nlohmann::json::parse(r.out);
  EXPECT_EQ(damage["bad"], 2);
  EXPECT_EQ(damage["not_tried"], 1);
  r = RunIn(dir_, {"map", saved});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // With 9 sectors per track row, C00 H0 holds sectors 0 to 8 and C00 H1 holds 9 to 17, so 16 and
  // 17 are its last two, shown as '-'.
  EXPECT_TRUE(Contains(r.out, "C00 H1 +++++++--\n")) << r.out;

  // libdsk reads it as the same disk: the data-error sectors with their bytes, when told to go on
  // past them, and the sector never read as its filler 0xF6. The states come back unchanged in a second save.
  if (GetParam().dsktransType == std::string("imd")) {
    // Without -stubborn, dsktrans refuses sectors recorded with data errors.
    EXPECT_NE(RunCommand({"dsktrans", "-itype", "imd", "-otype", "raw", saved, dir_ / "strict.raw"}).exitCode, 0);
    ASSERT_EQ(RunCommand({"dsktrans", "-stubborn", "-itype", "imd", "-otype", "raw", saved, dir_ / "libdsk.raw"}).exitCode, 0);
    TBytes expected = testing::ReadFile(dir_ / "disk.img");
    std::fill_n(expected.begin() + 30 * 512, 512, uint8_t{0xF6});
    EXPECT_TRUE(testing::ReadFile(dir_ / "libdsk.raw") == expected);
  }
  ASSERT_EQ(RunIn(dir_, {"save", saved, dir_ / "again.imd"}).exitCode, 0);
  // Saving the saved file again must give the same map, which shows that no state was lost.
  EXPECT_EQ(RunIn(dir_, {"map", dir_ / "again.imd"}).out, RunIn(dir_, {"map", saved}).out);

  // A map beside the archive, from a later rescue, wins over the states it recorded.
  const std::string good = "# map\n0x00000000 +\n0x00000000 0x000B4000 +\n";
  testing::WriteFile(saved + ".map", TBytes(good.begin(), good.end()));
  r = RunIn(dir_, {"damage", saved});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "all 1440 sectors are good")) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Formats, ArchiveCommandTest, ::testing::ValuesIn(ArchiveRows),
                         [](const auto& info) { return std::string(info.param.dsktransType); });

TEST(ImdCommands, HandMadeFileShowsWhatItRecorded) {
  TScratchDir dir;
  const fixtures::THandMadeImd disk = fixtures::HandMadeImd();
  testing::WriteFile(dir / "hand.imd", disk.file);
  const TCommandResult info = RunIn(dir, {"info", "--json", dir / "hand.imd"});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  const nlohmann::json archive = nlohmann::json::parse(info.out)["archive"];
  EXPECT_EQ(archive["version"], "1.18");
  EXPECT_EQ(archive["date"], "2004-03-02T05:06:07");
  EXPECT_EQ(archive["comment"], "Hand-made test disk\r\nsecond line");
  EXPECT_EQ(archive["bad_sectors"], 4);
  EXPECT_EQ(archive["deleted_sectors"], 4);
  EXPECT_EQ(archive["missing_sectors"], 2);
  const TCommandResult map = RunIn(dir, {"map", dir / "hand.imd"});
  ASSERT_EQ(map.exitCode, 0) << map.err;
  // Each row is one track; '?', '-' and '+' show the sectors as untried, bad and good.
  EXPECT_TRUE(Contains(map.out, "C05 H0 ?++++---\nC06 H0 -+++++++\nC07 H0 +++?++++\n")) << map.out;
  const TCommandResult save = RunIn(dir, {"save", dir / "hand.imd", dir / "hand.raw"});
  ASSERT_EQ(save.exitCode, 0) << save.err;
  // The raw dump must equal the fixture's expected raw bytes, sector for sector.
  EXPECT_TRUE(testing::ReadFile(dir / "hand.raw") == disk.raw);
}

TEST(ImdCommands, HostileFilesAreRefusedAndLeaveNoFile) {
  TScratchDir dir;
  for (const fixtures::THostileImd& hostile : fixtures::HostileImds()) {
    const std::string path = dir / hostile.name;
    testing::WriteFile(path, hostile.bytes);
    const TCommandResult r = RunIn(dir, {"save", path, dir / "out.raw"});
    // Each refusal exits with 1, names the path with the ImageDisk prefix, and gives the fixture's
    // reason.
    EXPECT_EQ(r.exitCode, 1) << hostile.name;
    EXPECT_TRUE(Contains(r.err, path + ": ImageDisk file: ")) << hostile.name << ": " << r.err;
    EXPECT_TRUE(Contains(r.err, hostile.reason)) << hostile.name << ": " << r.err;
    // Whether or not out.raw exists, it must hold nothing.
    EXPECT_FALSE(testing::ReadFile(dir / "out.raw").size() > 0) << hostile.name;
    // Drops the last four characters and upper-cases ASCII letters, then adds .Im~; for example,
    // x.imd gives ~DiskImage~/X.Im~.
    const std::string temp = hostile.name.substr(0, hostile.name.size() - 4);
    std::string upper;
    for (char c : temp) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    EXPECT_TRUE(testing::ReadFile(dir / ("~DiskImage~/" + upper + ".Im~")).empty()) << hostile.name;
  }
}

TEST(ImdCommands, AWorkingFolderTooSmallForTheDumpSaysSoAndLeavesNoPartOfIt) {
  TScratchDir dir;
  const std::string small = dir / "small";
  // Mounts a 64k file system at small, which needs root; otherwise the test skips.
  testing::TSmallFileSystem fileSystem(small, "64k");
  if (!fileSystem.Ready()) GTEST_SKIP() << "mounts a small file system, which needs root";
  testing::WriteFile(dir / "hand.imd", fixtures::HandMadeImd().file);
  const TCommandResult r = RunCommand({"env", "TMPDIR=" + small, Cli, "open", dir / "hand.imd"});
  // Checked before unmounting, because the file would sit on the small file system; it checks both
  // content and existence.
  const bool left = testing::ReadFile(small + "/~DiskImage~/HAND.Im~").size() > 0 ||
                    std::ifstream(small + "/~DiskImage~/HAND.Im~").good();
  fileSystem.Unmount();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, ": cannot convert it into " + small + "/~DiskImage~/HAND.Im~: No space left on device")) << r.err;
  EXPECT_FALSE(left) << "a part of the conversion stayed";
}

TEST(ImdCommands, WritingAnArchiveWithBadOrMissingSectorsSaysSo) {
  TScratchDir dir;
  const fixtures::THandMadeImd disk = fixtures::HandMadeImd();
  testing::WriteFile(dir / "hand.imd", disk.file);
  // The drive starts filled with 0xAA, so a sector left unwritten would show in the comparison.
  testing::WriteFile(dir / "drive.img", TBytes(disk.raw.size(), 0xAA));
  const TCommandResult r = RunIn(dir, {"write", "--device", dir / "drive.img", dir / "hand.imd"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Counts the fixture's sectors that are not Good, which the warning must report.
  const auto notGood = std::count_if(disk.states.begin(), disk.states.end(), [](SectorState s) { return s != SectorState::Good; });
  EXPECT_TRUE(Contains(r.err, std::to_string(notGood) + " sectors are recorded in it as bad or missing")) << r.err;
  // The write goes ahead despite the warning, and the drive gets the archive's raw dump.
  EXPECT_TRUE(testing::ReadFile(dir / "drive.img") == disk.raw);
  // A sound archive is written without a word of it.
  const TCommandResult raw = RunIn(dir, {"save", dir / "hand.imd", dir / "hand.raw"});
  ASSERT_EQ(raw.exitCode, 0) << raw.err;
  const TCommandResult plain = RunIn(dir, {"write", "--device", dir / "drive.img", dir / "hand.raw"});
  // A raw dump records no sector states, so writing it gives no such warning.
  EXPECT_FALSE(Contains(plain.err, "recorded in it")) << plain.err;
}

TEST(ImdCommands, ReadSavesTheDiskAsImageDiskWithItsMapBeside) {
  if (!testing::HaveProgram("mformat") || !testing::HaveProgram("dsktrans")) GTEST_SKIP() << "needs mtools and libdsk-utils";
  TScratchDir dir;
  // The formatted file stands in as the drive that read takes its sectors from.
  ASSERT_EQ(RunCommand({"mformat", "-C", "-f", "1440", "-i", dir / "drive.img", "::"}).exitCode, 0);
  const TCommandResult r = RunIn(dir, {"read", "--device", dir / "drive.img", "-o", dir / "disk.imd"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const TBytes file = testing::ReadFile(dir / "disk.imd");
  ASSERT_GT(file.size(), 10u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 10), "IMD 1.18: ");
  // read also writes the rescue map beside the ImageDisk file.
  EXPECT_FALSE(testing::ReadFile(dir / "disk.imd.map").empty());
  ASSERT_EQ(RunCommand({"dsktrans", "-itype", "imd", "-otype", "raw", dir / "disk.imd", dir / "back.raw"}).exitCode, 0);
  // dsktrans converting the result back to raw must give the drive's exact bytes.
  EXPECT_TRUE(testing::ReadFile(dir / "back.raw") == testing::ReadFile(dir / "drive.img"));
}

TEST(ImdCommands, AResumeIsNeverWrittenIntoAnImageDiskFileButCanEndInOne) {
  if (!testing::HaveProgram("mformat") || !testing::HaveProgram("dsktrans")) GTEST_SKIP() << "needs mtools and libdsk-utils";
  TScratchDir dir;
  ASSERT_EQ(RunCommand({"mformat", "-C", "-f", "1440", "-i", dir / "drive.img", "::"}).exitCode, 0);
  ASSERT_EQ(RunIn(dir, {"read", "--device", dir / "drive.img", "-o", dir / "disk.imd"}).exitCode, 0);
  const TBytes before = testing::ReadFile(dir / "disk.imd");
  TCommandResult r = RunIn(dir, {"read", "--device", dir / "drive.img", "-o", dir / "disk.imd", "--resume"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "an ImageDisk file cannot be read into")) << r.err;
  // The refused resume must leave the existing ImageDisk file byte for byte as it was.
  EXPECT_TRUE(testing::ReadFile(dir / "disk.imd") == before);

  // A read with -o OUT.imd that stopped after 100 sectors: the resume ends in the ImageDisk file.
  const TBytes disk = testing::ReadFile(dir / "drive.img");
  // Stages a partial dump of the first 100 of 2880 sectors, with a map that marks them Good and
  // the rest NotTried.
  testing::WriteFile(dir / "~DiskImage~/a.img", TBytes(disk.begin(), disk.begin() + 100 * 512));
  SectorStates states(2880, SectorState::NotTried);
  std::fill_n(states.begin(), 100, SectorState::Good);
  const std::string map = FormatMapfile(states);
  testing::WriteFile(dir / "~DiskImage~/a.img.map", TBytes(map.begin(), map.end()));
  // Resuming into a new .imd reads the rest and writes the finished ImageDisk file.
  r = RunIn(dir, {"read", "--device", dir / "drive.img", "-o", dir / "resumed.imd", "--resume"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const TBytes file = testing::ReadFile(dir / "resumed.imd");
  ASSERT_GT(file.size(), 10u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 10), "IMD 1.18: ");
  ASSERT_EQ(RunCommand({"dsktrans", "-itype", "imd", "-otype", "raw", dir / "resumed.imd", dir / "back.raw"}).exitCode, 0);
  EXPECT_TRUE(testing::ReadFile(dir / "back.raw") == disk);
}

}  // namespace
}  // namespace dravik
