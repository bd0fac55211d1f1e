// The mapfile: what we write GNU ddrescuelog accepts, what GNU ddrescue writes we read, and a
// hostile map is refused with one error naming the file and the line.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "TestSupport.h"
#include "rescue/Mapfile.h"

namespace dravik {
namespace {

using testing::RunCommand;
using testing::TScratchDir;

constexpr uint32_t Sectors144 = 2880;
using S = SectorState;

// Writes the string's bytes unchanged, so a test can lay down a hand-made map or the captured
// output of ddrescuelog as a file.
void WriteText(const std::string& path, const std::string& text) {
  testing::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Returns the file's bytes as a string, so a map can be compared before and after a call that must
// not touch it.
std::string ReadText(const std::string& path) {
  std::vector<uint8_t> bytes = testing::ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

// The sector numbers ddrescuelog lists for the given block types.
std::vector<uint32_t> DdrescuelogList(const std::string& map, const std::string& types) {
  // -b512 makes ddrescuelog count in 512-byte sectors, so its numbers are the same indices as a
  // SectorStates vector; -l is followed by the status characters whose sectors are listed.
  testing::TCommandResult r = RunCommand({"ddrescuelog", "-b512", "-l" + types, map});
  // EXPECT does not stop the test, so after a failed run the output is still parsed and the list
  // usually comes out empty.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<uint32_t> sectors;
  std::istringstream in(r.out);
  // Reads unsigned numbers separated by whitespace until the first token that is not one, e.g.
  // output "19\n20\n" gives {19, 20}.
  for (uint32_t n; in >> n;) sectors.push_back(n);
  return sectors;
}

// Returns, in ascending order, the indices of the sectors whose state is any of `wanted`, so one
// map can be compared with another or with ddrescuelog's lists.
std::vector<uint32_t> SectorsWhere(const SectorStates& states, std::initializer_list<S> wanted) {
  std::vector<uint32_t> sectors;
  for (uint32_t i = 0; i < states.size(); ++i)
    if (std::find(wanted.begin(), wanted.end(), states[i]) != wanted.end()) sectors.push_back(i);
  return sectors;
}

// Fixture for the tests that run the GNU ddrescue tools, with a scratch folder of its own for each
// test.
class Mapfile : public ::testing::Test {
 protected:
  void SetUp() override {
    // When either program is not found, the test is skipped rather than failed.
    if (!testing::HaveProgram("ddrescue") || !testing::HaveProgram("ddrescuelog")) GTEST_SKIP() << "needs gddrescue";
  }
  TScratchDir dir;
};

TEST_F(Mapfile, DdrescuelogAcceptsWhatWeWriteAndWeReadItBack) {
  // 2880 sectors set to every state the writer knows, so each one's mapping to a ddrescue status
  // character is checked.
  SectorStates states(Sectors144, S::Good);
  states[0] = S::Repaired;
  states[19] = S::Bad;
  states[20] = S::Bad;
  states[700] = S::Mismatch;
  states[701] = S::Verified;
  states[702] = S::Failed;
  // Sectors 2000 to 2879 are not tried, and the last of them then becomes NotWritten, so the '?'
  // area mixes two states.
  std::fill(states.begin() + 2000, states.end(), S::NotTried);
  states[2879] = S::NotWritten;
  const std::string map = dir / "a.img.map";
  std::string error;
  ASSERT_TRUE(WriteMapfile(map, states, error)) << error;

  // ddrescuelog -t must exit with 0 on the map we wrote, which shows that it parses the map.
  testing::TCommandResult status = RunCommand({"ddrescuelog", "-t", map});
  EXPECT_EQ(status.exitCode, 0) << status.err;
  // A sector filled from the second FAT copy is not read from the disk: ddrescue must still try it.
  EXPECT_EQ(DdrescuelogList(map, "-"), (std::vector<uint32_t>{0, 19, 20, 700, 702}));
  // NotTried and NotWritten both go out as '?'.
  EXPECT_EQ(DdrescuelogList(map, "?"), SectorsWhere(states, {S::NotTried, S::NotWritten}));
  // Good and Verified both go out as '+'.
  EXPECT_EQ(DdrescuelogList(map, "+"), SectorsWhere(states, {S::Good, S::Verified}));

  SectorStates back;
  ASSERT_TRUE(ReadMapfile(map, Sectors144, back, error)) << error;
  // Mismatch (700) and Failed (702) come back as plain Bad, because '-' carries nothing more.
  EXPECT_EQ(SectorsWhere(back, {S::Bad}), (std::vector<uint32_t>{19, 20, 700, 702}));
  // Sector 0 is '-' for ddrescue but comes back Repaired: the map keeps a note of repaired sectors
  // that ReadMapfile reads.
  EXPECT_EQ(SectorsWhere(back, {S::Repaired}), std::vector<uint32_t>{0});
  // NotWritten comes back as NotTried, because both were written as '?'.
  EXPECT_EQ(SectorsWhere(back, {S::NotTried}), SectorsWhere(states, {S::NotTried, S::NotWritten}));
  EXPECT_EQ(back.size(), Sectors144);
  // Only the map itself may be left in the folder; no file written beside it may remain after the
  // write.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_EQ(entry.path().filename(), "a.img.map") << "the new file was renamed over the map";
}

// The text must match byte for byte. Sectors 0-18 are 19 x 512 = 0x2600 bytes of '+', sector 19 is
// 0x200 of '-' at 0x2600, sectors 20-1999 are 1980 x 512 = 0xF7800 bytes, and the last 880 sectors
// are 0x6E000 bytes of '?' from 2000 x 512 = 0xFA000. The status line points at that first '?'
// block.
TEST(MapfileText, IsWrittenAsGnuDdrescueWritesIt) {
  SectorStates states(Sectors144, S::Good);
  states[19] = S::Bad;
  std::fill(states.begin() + 2000, states.end(), S::NotTried);
  EXPECT_EQ(FormatMapfile(states),
            "# Mapfile in GNU ddrescue's format (ddrescue can resume it). Created by Dravik\n"
            "# current_pos  current_status  current_pass\n"
            "0x000FA000     ?               1\n#      pos        size  status\n"
            "0x00000000  0x00002600  +\n0x00002600  0x00000200  -\n0x00002800  0x000F7800  +\n"
            "0x000FA000  0x0006E000  ?\n");
  // One Verified sector is written as a single '+' block of 0x200, and the status line holds 0 and
  // '+'.
  EXPECT_EQ(FormatMapfile(SectorStates(1, S::Verified)),
            "# Mapfile in GNU ddrescue's format (ddrescue can resume it). Created by Dravik\n"
            "# current_pos  current_status  current_pass\n"
            "0x00000000     +               1\n#      pos        size  status\n0x00000000  0x00000200  +\n");
}

TEST_F(Mapfile, ReadsMapsThatGnuDdrescueWrites) {
  // A 1.44 MB source image filled with 0xF6, for ddrescue to copy.
  testing::WriteFile(dir / "disk.img", std::vector<uint8_t>(Sectors144 * 512, 0xF6));
  // A copy stopped after 200 sectors: the rest is not tried.
  testing::TCommandResult r =
      RunCommand({"ddrescue", "-q", "-s", "102400", dir / "disk.img", dir / "copy.img", dir / "copy.map"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  SectorStates states;
  std::string error;
  ASSERT_TRUE(ReadMapfile(dir / "copy.map", Sectors144, states, error)) << error;
  // -s 102400 is 200 x 512 bytes, so 200 sectors are good and the other 2680 are not tried.
  EXPECT_EQ(SectorsWhere(states, {S::Good}).size(), 200u);
  EXPECT_EQ(SectorsWhere(states, {S::NotTried}).size(), Sectors144 - 200);

  // ddrescue's test mode fails the sectors a map names: 8 and 137-139 here. A whole run leaves them
  // bad ('-'); one that does not scrape leaves the sectors between them non-scraped ('/'), not read,
  // which are not good either and are told apart.
  WriteText(dir / "faults.map", "0 +\n0 0x1000 +\n0x1000 0x200 -\n0x1200 0x10000 +\n0x11200 0x600 -\n"
                                "0x11800 0x156800 +\n");
  // Within the faults map, sector 8 is 0x1000/512 and 137-139 are 0x11200/512 and the two sectors
  // after it, so the unread area runs from 8 to 139.
  for (const char* scrape : {"--retry-passes=0", "--no-scrape"}) {
    // Removing the map of the earlier pass makes ddrescue start afresh instead of resuming from
    // that map.
    std::remove((dir / "rescued.map").c_str());
    r = RunCommand({"ddrescue", "-q", scrape, "--test-mode=" + dir / "faults.map", dir / "disk.img",
                    dir / "rescued.img", dir / "rescued.map"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(ReadMapfile(dir / "rescued.map", Sectors144, states, error)) << error;
    // Bad, NotTrimmed and NotScraped are all counted as unread.
    std::vector<uint32_t> bad = SectorsWhere(states, {S::Bad, S::NotTrimmed, S::NotScraped});
    EXPECT_EQ(bad.front(), 8u) << scrape;
    EXPECT_EQ(bad.back(), 139u) << scrape;
    // With --no-scrape the whole span 8-139 stays unread, which is 132 sectors, 130 of them
    // non-scraped; a full run leaves only 8, 137, 138 and 139.
    EXPECT_EQ(bad.size(), std::string(scrape) == "--no-scrape" ? 132u : 4u) << scrape;
    EXPECT_EQ(SectorsWhere(states, {S::NotScraped}).size(), std::string(scrape) == "--no-scrape" ? 130u : 0u) << scrape;
    // Every sector that is not counted as unread must be Good: no other state may appear.
    EXPECT_EQ(SectorsWhere(states, {S::Good}).size(), Sectors144 - bad.size()) << scrape;
  }

  // ddrescuelog makes maps from a list of good sectors, open to the end of whatever disk it is.
  r = RunCommand({"sh", "-c", "printf '0\\n1\\n5\\n' | ddrescuelog -c - > " + dir / "made.map"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(ReadMapfile(dir / "made.map", Sectors144, states, error)) << error;
  EXPECT_EQ(SectorsWhere(states, {S::Good}), (std::vector<uint32_t>{0, 1, 5}));
  // The remaining 2877 sectors, which include the open end, are read as bad up to the 2880 sectors
  // of the given size.
  EXPECT_EQ(SectorsWhere(states, {S::Bad}).size(), Sectors144 - 3);
  // With an expected count of 0, the open-ended last block has nothing to stop it, so the read
  // fails and leaves states empty.
  EXPECT_FALSE(ReadMapfile(dir / "made.map", 0, states, error)) << "an open end needs the disk's size";
  EXPECT_TRUE(states.empty());
}

TEST_F(Mapfile, ReadsMapsOpenToTheEndAndAnnotatedMapsOfDdrescuelog) {
  // Bad sectors listed, the rest good to the end of whatever disk: the image's size ends it.
  testing::TCommandResult r =
      RunCommand({"sh", "-c", "printf '3\n700\n' | ddrescuelog -b 512 -c-+ " + dir / "bad.map"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  SectorStates states;
  std::string error;
  // The expected count is 0, so the fifth argument, the image's sector count, is what closes the
  // open block.
  ASSERT_TRUE(ReadMapfile(dir / "bad.map", 0, states, error, Sectors144)) << error;
  EXPECT_EQ(states.size(), Sectors144);
  EXPECT_EQ(SectorsWhere(states, {S::Bad}), (std::vector<uint32_t>{3, 700}));
  // The same map read against a 1440-sector image comes out 1440 sectors long, with sector 700
  // still inside it.
  ASSERT_TRUE(ReadMapfile(dir / "bad.map", 0, states, error, 1440)) << error;
  EXPECT_EQ(states.size(), 1440u);

  // Our map (with its note of a repaired sector) annotated by ddrescuelog -A: a comment after each line.
  SectorStates ours(Sectors144, S::Good);
  ours[5] = S::Repaired;
  ours[700] = S::Bad;
  std::fill(ours.begin() + 2000, ours.end(), S::NotTried);
  ASSERT_TRUE(WriteMapfile(dir / "ours.map", ours, error)) << error;
  r = RunCommand({"ddrescuelog", "-A", dir / "ours.map"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // A tab and '#' after a '-' block shows that the text really carries ddrescuelog's comments, so
  // the read that follows tests them.
  ASSERT_NE(r.out.find("  -\t#"), std::string::npos) << "a comment after a block: " << r.out;
  WriteText(dir / "annotated.map", r.out);
  ASSERT_TRUE(ReadMapfile(dir / "annotated.map", Sectors144, states, error)) << error;
  ours[5] = S::Bad;  // ddrescuelog keeps no comment of ours
  // Apart from that note, every state survives the round trip through ddrescuelog.
  EXPECT_TRUE(states == ours);
  // The annotated map ends in a closed block, so even with no expected count its own blocks give
  // 2880 sectors.
  ASSERT_TRUE(ReadMapfile(dir / "annotated.map", 0, states, error)) << error;
  EXPECT_EQ(states.size(), Sectors144);
}

// The map's first lines, as ddrescue writes them, before the blocks of each case.
const std::string Head = "# Mapfile. Created by GNU ddrescue version 1.27\n# current_pos  current_status  current_pass\n"
                         "0x00000000     +               1\n#      pos        size  status\n";

// Each map must be refused with an error that begins with the file name and the number of the
// offending line, and it must leave states empty.
TEST(MapfileText, RefusesHostileMapsNamingTheLine) {
  struct Case {
    const char* what;
    std::string text;
    uint32_t expected;
    // The start of the message; whatever follows it is not checked.
    std::string error;  // after "NAME:"
  } cases[] = {
      {"empty", "", Sectors144, "1: no 'current_pos current_status' line"},
      {"comments only", "# Mapfile\n# more\n", Sectors144, "2: no 'current_pos current_status' line"},
      {"no blocks", Head, Sectors144, "4: no blocks"},
      {"bad status line", "# x\n0x0 0x200 +\n0 0x168000 +\n", Sectors144, "2: malformed 'current_pos"},
      {"status letter", "0 x\n", 0, "1: malformed 'current_pos"},
      {"cut in a line", Head + "0x00000000  0x00001000  +\n0x00001000  0x0016", Sectors144, "6: malformed block"},
      {"cut after a line", Head + "0x00000000  0x00001000  +\n", Sectors144, "5: describes 8 sectors, the disk has 2880"},
      {"another size", Head + "0x00000000  0x00168000  +\n", 1440, "5: block reaches past the 1440 sectors"},
      {"smaller disk", Head + "0x00000000  0x000B4000  +\n", Sectors144, "5: describes 1440 sectors, the disk has 2880"},
      {"unknown status", Head + "0x00000000  0x00168000  x\n", 0, "5: unknown block status 'x'"},
      {"extra field", Head + "0x00000000  0x00168000  + 1\n", 0, "5: malformed block line"},
      {"missing field", Head + "0x00000000  +\n", 0, "5: malformed block line"},
      {"negative", Head + "-0x200  0x00168000  +\n", 0, "5: malformed block line"},
      {"not hex", Head + "0x0000000G  0x00168000  +\n", 0, "5: malformed block line"},
      {"overflow", Head + "0x00000000  0x10000000000000000  +\n", 0, "5: malformed block line"},
      {"octal 8", Head + "00  0178  +\n", 0, "5: malformed block line"},
      {"huge size", Head + "0x00000000  0x7FFFFFFFFFFFFE00  +\n", Sectors144, "5: block reaches past the 2880 sectors"},
      {"huge map", Head + "0x00000000  0x7FFFFFFFFFFFFE00  +\n", 0, "5: map describes more than 262144 sectors"},
      {"past largest", Head + "0x0  0x200  +\n0x200  0x7FFFFFFFFFFFFFFF  +\n", Sectors144, "6: block reaches past the largest"},
      {"open end, no size", Head + "0x00000000  0x7FFFFFFFFFFFFFFF  -\n", 0, "5: block open to the end of the disk"},
      {"empty block", Head + "0x00000000  0x00000000  +\n", 0, "5: empty block"},
      {"not at 0", Head + "0x00000200  0x00167E00  +\n", 0, "5: first block does not start at 0"},
      {"gap", Head + "0x00000000  0x00000200  +\n0x00000400  0x00167C00  +\n", 0, "6: gap before this block"},
      {"overlap", Head + "0x00000000  0x00000400  +\n0x00000200  0x00167E00  -\n", 0, "6: block overlaps"},
      {"unsorted",
       Head + "0x00000000  0x00000200  +\n0x00000400  0x00167C00  +\n0x00000200  0x00000200  -\n", 0, "6: gap"},
      {"repeated", Head + "0x00000000  0x00168000  +\n0x00000000  0x00168000  +\n", 0, "6: block overlaps"},
      {"after open end", Head + "0x00000000  0x7FFFFFFFFFFFFFFF  -\n0x00168000  0x00000200  +\n", Sectors144,
       "6: block overlaps"},
      {"unaligned", Head + "0x00000000  0x00000100  +\n0x00000100  0x00167F00  +\n", 0, "5: block not on 512-byte"},
      {"long line", Head + std::string(2000, ' ') + "\n", 0, "5: line too long"},
      {"many lines", Head + [] {
         std::string blocks;
         for (uint64_t i = 0; i < 3000; ++i) {
           char line[64];
           // "+-"[i % 2] picks '+' for even blocks and '-' for odd ones, so no two neighbours
           // share a status.
           std::snprintf(line, sizeof line, "0x%08llX  0x00000200  %c\n", static_cast<unsigned long long>(i * 512),
                         "+-"[i % 2]);
           blocks += line;
         }
         return blocks;
       }(),
       Sectors144, "2885: block reaches past the 2880 sectors"},
  };
  for (const Case& c : cases) {
    // The vector starts non-empty, so the check below shows that a refused map clears the output.
    SectorStates states{S::Good};
    std::string error;
    EXPECT_FALSE(ParseMapfile(c.text, "m.map", c.expected, states, error)) << c.what;
    // rfind(prefix, 0) == 0 holds only when the error begins with the prefix.
    EXPECT_EQ(error.rfind("m.map:" + c.error, 0), 0u) << c.what << ": " << error;
    EXPECT_TRUE(states.empty()) << c.what;
  }
}

// Forms GNU ddrescue reads must also read here. For example, the octal 02000 is 1024 and 05476000
// is 1473536, and they add up to the 1474560 bytes of the disk, with 2 good sectors before them.
TEST(MapfileText, AcceptsWhatDdrescueAccepts) {
  struct Case {
    const char* what;
    std::string text;
    size_t good;
  } cases[] = {
      {"crlf and blank lines", "0x0 +\r\n\r\n0x00000000  0x00000400  +\r\n0x400 0x167C00 -\r\n", 2},
      {"old two-field status, decimal and octal", "0 ?\n0 1024 +\n02000 05476000 ?\n", 2},
      {"tabs and indent", "  0x0\t+\t1\n\t0x0\t0x168000\t+  \n", Sectors144},
      {"non-trimmed and non-scraped are bad", "0 *\n0 0x200 +\n0x200 0x200 *\n0x400 0x167C00 /\n", 1},
      {"comments after lines", "0 + 1  # status\n0 0x200 +\t#  0 B 512\n0x200 0x167E00 -  # the rest\n", 1},
  };
  for (const Case& c : cases) {
    SectorStates states;
    std::string error;
    // Every case describes the whole disk of 2880 sectors, so a parse that stopped early would
    // fail the size check below.
    ASSERT_TRUE(ParseMapfile(c.text, "m.map", Sectors144, states, error)) << c.what << ": " << error;
    EXPECT_EQ(SectorsWhere(states, {S::Good}).size(), c.good) << c.what;
    EXPECT_EQ(states.size(), Sectors144) << c.what;
  }
}

TEST(MapfileText, NotesOfRepairedSectorsNameOnlyBadOnesAndCostOnePass) {
  // As many notes as the text of a map may hold, each over the whole of the largest position.
  std::string text = "0 ?\n0 0x200 +\n0x200 0x7FFFE00 -\n";
  // 200000 notes, each spanning from 0 to the largest 512-aligned position, so the notes must be
  // clipped to the map and cost no pass over each one's full span.
  for (int i = 0; i < 200000; ++i) text += std::string(RepairedNote) + " 0 0x7FFFFFFFFFFFFE00\n";
  text += std::string(RepairedNote) + " 0x201 0x200\n";  // off the sector boundaries: passed over
  SectorStates states;
  std::string error;
  // The expected count is 0, so the map's own blocks give the size.
  ASSERT_TRUE(ParseMapfile(text, "notes.map", 0, states, error)) << error;
  ASSERT_EQ(states.size(), MaxMapSectors);
  // A note over a sector that is good leaves it good; only bad sectors become Repaired, which is
  // 262143 of them.
  EXPECT_EQ(states[0], S::Good) << "a good sector stays good";
  EXPECT_EQ(SectorsWhere(states, {S::Repaired}).size(), MaxMapSectors - 1);
}

// 1,000,000 comment lines, about 2 MB, are too much text for a 2880-sector map, so the read must
// refuse them by length, and the file must stay as it was.
TEST(MapfileFile, RefusesMillionsOfLinesQuicklyAndLeavesNothingBehind) {
  TScratchDir dir;
  const std::string map = dir / "big.map";
  std::string text = Head;
  text.reserve(text.size() + 2'000'000);
  for (int i = 0; i < 1'000'000; ++i) text += "#\n";
  WriteText(map, text);
  SectorStates states;
  std::string error;
  EXPECT_FALSE(ReadMapfile(map, Sectors144, states, error));
  EXPECT_EQ(error.rfind(map + ":", 0), 0u) << error;
  EXPECT_NE(error.find("too long for a map of 2880 sectors"), std::string::npos) << error;
  EXPECT_EQ(ReadText(map), text);

  EXPECT_FALSE(ReadMapfile(dir / "missing.map", Sectors144, states, error));
  // For a file that does not exist, the error is the path followed by the system's message.
  EXPECT_EQ(error, dir / "missing.map" + ": No such file or directory");
}

TEST(MapfileFile, AFailedWriteKeepsTheOldMapAndLeavesNoNewFile) {
  TScratchDir dir;
  const std::string map = dir / "a.img.map";
  ASSERT_TRUE(std::filesystem::create_directory(map));  // a rename cannot replace a folder
  std::string error;
  // A folder stands where the map should go, so the write must fail.
  EXPECT_FALSE(WriteMapfile(map, SectorStates(10, S::Good), error));
  EXPECT_EQ(error.rfind(map + ": cannot write the map", 0), 0u) << error;
  size_t entries = 0;
  for (auto it = std::filesystem::directory_iterator(dir.Path()); it != std::filesystem::directory_iterator(); ++it)
    ++entries;
  // Only the folder remains, so the file written for the new map was removed again.
  EXPECT_EQ(entries, 1u);

  // The keeper reports a failed Checkpoint through LastError, with the same message that
  // WriteMapfile gives.
  MapfileKeeper keeper(map);
  keeper.SetSectorCount(10);
  keeper.Checkpoint();
  EXPECT_EQ(keeper.LastError().rfind(map + ": cannot write the map", 0), 0u);
}

TEST(MapfileFile, TheKeeperWritesEachChangeAtTheNextCheckpoint) {
  TScratchDir dir;
  const std::string map = dir / "a.img.map";
  MapfileKeeper keeper(map);
  keeper.SetSectorCount(Sectors144);
  // SetState takes a first sector, a count and a state; here sectors 0-35 become good.
  keeper.SetState(0, 36, S::Good);
  keeper.SetState(2870, 100, S::Bad);  // clipped at the end of the disk
  keeper.Checkpoint();
  SectorStates states;
  std::string error;
  ASSERT_TRUE(ReadMapfile(map, Sectors144, states, error)) << error;
  // The map written at the checkpoint reads back equal to the keeper's states.
  EXPECT_EQ(states, keeper.States());
  // 2870 + 100 is cut at 2880, so 10 sectors are bad.
  EXPECT_EQ(SectorsWhere(states, {S::Bad}).size(), 10u);

  keeper.SetState(36, 18, S::Good);
  std::string before = ReadText(map);
  // A change made after a checkpoint reaches the file at the next one.
  keeper.Checkpoint();
  EXPECT_NE(ReadText(map), before);
  EXPECT_TRUE(keeper.LastError().empty()) << keeper.LastError();
  // After the map is replaced, only the map itself remains.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_EQ(entry.path().filename(), "a.img.map") << "the old map was left beside the new one";
}

}  // namespace
}  // namespace dravik
