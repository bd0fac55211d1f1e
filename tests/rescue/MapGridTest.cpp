// The map grid: its geometry from boot parameters or the medium's size (and a fallback that says it
// is one), and its text in the core and from dravik-cli map, ddrescue's unfinished blocks apart.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "fixtures/Fat12Builder.h"
#include "rescue/MapGrid.h"
#include "rescue/Mapfile.h"

namespace dravik {
namespace {

using S = SectorState;

TBootParams Boot(uint16_t sectorsPerTrack, uint16_t heads) {
  TBootParams boot{};
  boot.SectorsPerTrack = sectorsPerTrack;
  boot.Heads = heads;
  return boot;
}

TEST(MapGrid, GeometryFromTheBootParametersOrTheMediumSize) {
  struct Case {
    uint32_t sectors;
    bool withBoot;
    TBootParams boot;
    TGridGeometry geometry;
  } cases[] = {
      {2880, false, {}, {80, 2, 18}},
      {1440, false, {}, {80, 2, 9}},
      {2400, false, {}, {80, 2, 15}},
      {5760, false, {}, {80, 2, 36}},
      {1600, false, {}, {80, 2, 10}},    // 800 KB
      {3200, false, {}, {80, 2, 20}},    // 1.6 MB
      {2952, false, {}, {82, 2, 18}},    // 1.476 MB
      {3360, true, Boot(21, 2), {80, 2, 21, GridBasis::BootSector}},
      {1440, true, Boot(18, 2), {40, 2, 18, GridBasis::BootSector}},  // the boot sector's own track size wins
      {2000, true, Boot(10, 2), {100, 2, 10, GridBasis::BootSector}},
      {2880, true, Boot(0, 2), {80, 2, 18}},    // a damaged boot sector: the size decides
      {2880, true, Boot(17, 2), {80, 2, 18}},   // does not divide
      {2880, true, Boot(18, 0), {80, 2, 18}},
      {100, false, {}, {6, 1, 18, GridBasis::Unknown}},  // unknown size: rows of 18, the last one short
      {2000, false, {}, {112, 1, 18, GridBasis::Unknown}},
      {100, true, Boot(10, 1), {10, 1, 10, GridBasis::BootSector}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GridGeometry(c.sectors, c.withBoot ? &c.boot : nullptr), c.geometry) << c.sectors;
}

// A 720 KB disk: bad sectors 9 and 10 (the start of cylinder 0, head 1), the last track side not tried.
SectorStates KnownMap() {
  SectorStates states(1440, S::Good);
  states[9] = S::Bad;
  states[10] = S::Bad;
  std::fill(states.end() - 9, states.end(), S::NotTried);
  return states;
}

TEST(MapGrid, OneCharacterPerSectorAndOneRowPerTrackSide) {
  const SectorStates states = KnownMap();
  const std::vector<std::string> lines = GridLines(states, GridGeometry(1440));
  ASSERT_EQ(lines.size(), 162u);
  EXPECT_EQ(lines[0], "C00 H0 +++++++++");
  EXPECT_EQ(lines[1], "C00 H1 --+++++++");
  EXPECT_EQ(lines[158], "C79 H0 +++++++++");
  EXPECT_EQ(lines[159], "C79 H1 ?????????");
  EXPECT_EQ(lines[160], "legend: + good, - bad, ? not tried");
  EXPECT_EQ(lines[161], "geometry: 80 cylinders x 2 heads x 9 sectors, from the size (the standard floppy of 1440 sectors)");

  // No geometry known: the rows are runs of sectors and say so, naming no cylinder or head.
  SectorStates written(100, S::Verified);
  written[0] = S::Mismatch;
  written[99] = S::NotWritten;
  const std::vector<std::string> odd = GridLines(written, GridGeometry(100));
  ASSERT_EQ(odd.size(), 8u);
  EXPECT_EQ(odd[0], "S0000 !vvvvvvvvvvvvvvvvv");
  EXPECT_EQ(odd[5], "S0090 vvvvvvvvv.");
  EXPECT_EQ(odd[6], "legend: v verified, ! mismatch, . not written");
  EXPECT_EQ(odd[7], "geometry: unknown (no good boot sector, no standard floppy of 100 sectors); rows of 18 sectors by "
                    "their first sector");

  SectorStates failed(1440, S::Verified);
  failed[3] = S::Failed;
  EXPECT_EQ(GridLines(failed, {40, 2, 18, GridBasis::BootSector})[40 * 2],
            "legend: v verified, x failed");
  EXPECT_EQ(GridLines(failed, {40, 2, 18, GridBasis::BootSector}).back(),
            "geometry: 40 cylinders x 2 heads x 18 sectors, from the boot sector");
}

// GNU ddrescue's failed blocks that it has not trimmed or scraped yet are shown as what they are.
TEST(MapGrid, NonTrimmedAndNonScrapedBlocksAreShownApartFromBadSectors) {
  SectorStates states;
  std::string error;
  ASSERT_TRUE(ParseMapfile("0 +\n0 0x400 +\n0x400 0x400 *\n0x800 0x400 /\n0xC00 0x200 -\n0xE00 0x167200 ?\n", "m.map",
                           2880, states, error))
      << error;
  const std::vector<std::string> lines = GridLines(states, GridGeometry(2880));
  EXPECT_EQ(lines[0], "C00 H0 ++**//-???????????");
  EXPECT_EQ(lines[160], "legend: + good, - bad, * non trimmed, / non scraped, ? not tried");
  // Written back as they were read, for GNU ddrescue to finish them.
  const std::string text = FormatMapfile(states);
  EXPECT_EQ(text.substr(text.find("0x00000400  0x00000400")),
            "0x00000400  0x00000400  *\n0x00000800  0x00000400  /\n0x00000C00  0x00000200  -\n"
            "0x00000E00  0x00167200  ?\n");
}

TEST(MapGrid, TheCommandPrintsTheGridOfAMapfile) {
  testing::TScratchDir dir;
  const std::string map = dir / "disk.img.map";
  std::string error;
  ASSERT_TRUE(WriteMapfile(map, KnownMap(), error)) << error;
  testing::TCommandResult text = testing::RunCommand({DRAVIK_CLI, "map", map});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  std::string expected;
  for (const std::string& line : GridLines(KnownMap(), {80, 2, 9})) expected += line + "\n";
  EXPECT_EQ(text.out, expected);

  testing::TCommandResult json = testing::RunCommand({DRAVIK_CLI, "map", "--json", map});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  nlohmann::json grid = nlohmann::json::parse(json.out);
  EXPECT_EQ(grid["cylinders"], 80);
  EXPECT_EQ(grid["heads"], 2);
  EXPECT_EQ(grid["sectors_per_track"], 9);
  EXPECT_EQ(grid["sectors"], 1440);
  EXPECT_EQ(grid["rows"].size(), 160u);
  EXPECT_EQ(grid["rows"][1], nlohmann::json::parse(R"({"cylinder": 0, "head": 1, "first": 9, "cells": "--+++++++"})"));
  EXPECT_EQ(grid["legend"], nlohmann::json::parse(R"({"+": "good", "-": "bad", "?": "not-tried"})"));

  EXPECT_EQ(grid["geometry"], "medium-size");

  testing::WriteFile(dir / "bad.map", {'0', ' ', '+', '\n', '0', ' ', '0', 'x', '2', '0', '0', ' ', 'x', '\n'});
  testing::TCommandResult bad = testing::RunCommand({DRAVIK_CLI, "map", dir / "bad.map"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.err, "dravik-cli: " + dir / "bad.map" + ":2: unknown block status 'x'\n");
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(testing::RunCommand({DRAVIK_CLI, "map"}).exitCode, 2);
}

// An 800 KB disk (80 x 2 x 10): its boot sector gives the tracks when the map calls it good, from
// the image beside the map or the one named; without it the grid says it does not know them.
TEST(MapGrid, TheCommandTakesTheTracksFromTheBootSectorOfTheImage) {
  testing::TScratchDir dir;
  fixtures::TGeometry geometry;
  geometry.totalSectors = 1600;
  geometry.sectorsPerTrack = 10;
  geometry.sectorsPerFat = 5;
  geometry.media = 0xF9;
  fixtures::TFat12Builder(geometry).WriteTo(dir / "disk.img");
  SectorStates states(1600, S::Good);
  states[10] = S::Bad;  // cylinder 0, head 1, its first sector
  std::string error;
  ASSERT_TRUE(WriteMapfile(dir / "disk.img.map", states, error)) << error;
  ASSERT_TRUE(WriteMapfile(dir / "other.map", states, error)) << error;

  auto lines = [](const testing::TCommandResult& r) {
    std::vector<std::string> all;
    for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
      all.push_back(r.out.substr(start, end - start));
    return all;
  };
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{DRAVIK_CLI, "map", dir / "disk.img.map"},
        std::vector<std::string>{DRAVIK_CLI, "map", dir / "other.map", "--image", dir / "disk.img"}}) {
    const testing::TCommandResult r = testing::RunCommand(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> grid = lines(r);
    ASSERT_EQ(grid.size(), 162u) << r.out;
    EXPECT_EQ(grid[1], "C00 H1 -+++++++++");
    EXPECT_EQ(grid[159], "C79 H1 ++++++++++");
    EXPECT_EQ(grid.back(), "geometry: 80 cylinders x 2 heads x 10 sectors, from the boot sector");
  }
  const testing::TCommandResult json = testing::RunCommand({DRAVIK_CLI, "map", "--json", dir / "disk.img.map"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  nlohmann::json grid = nlohmann::json::parse(json.out);
  EXPECT_EQ(grid["geometry"], "boot-sector");
  EXPECT_EQ(grid["sectors_per_track"], 10);

  // Without the image, 1,600 sectors are still a standard 800 KB disk by their size.
  const testing::TCommandResult bySize = testing::RunCommand({DRAVIK_CLI, "map", dir / "other.map"});
  EXPECT_EQ(lines(bySize).back(),
            "geometry: 80 cylinders x 2 heads x 10 sectors, from the size (the standard floppy of 1600 sectors)");

  // A boot sector the map does not call good tells nothing: a size of no standard floppy is unknown.
  SectorStates odd(2000, S::Good);
  odd[0] = S::Bad;
  fixtures::TGeometry oddGeometry = geometry;
  oddGeometry.totalSectors = 2000;
  fixtures::TFat12Builder(oddGeometry).WriteTo(dir / "odd.img");
  ASSERT_TRUE(WriteMapfile(dir / "odd.img.map", odd, error)) << error;
  const testing::TCommandResult unknown = testing::RunCommand({DRAVIK_CLI, "map", dir / "odd.img.map"});
  ASSERT_EQ(unknown.exitCode, 0) << unknown.err;
  EXPECT_EQ(lines(unknown)[0], "S0000 -+++++++++++++++++");
  EXPECT_EQ(lines(unknown).back(), "geometry: unknown (no good boot sector, no standard floppy of 2000 sectors); rows of "
                                   "18 sectors by their first sector");
  const testing::TCommandResult unknownJson = testing::RunCommand({DRAVIK_CLI, "map", "--json", dir / "odd.img.map"});
  grid = nlohmann::json::parse(unknownJson.out);
  EXPECT_EQ(grid["geometry"], "unknown");
  EXPECT_EQ(grid["cylinders"], nullptr);
  EXPECT_FALSE(grid["rows"][0].contains("cylinder"));

  // A named image that the map does not describe is an error; one merely beside it is passed over.
  const testing::TCommandResult other = testing::RunCommand({DRAVIK_CLI, "map", dir / "other.map", "--image", dir / "odd.img"});
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_NE(other.err.find("describes 1600 sectors, the disk has 2000"), std::string::npos) << other.err;
  testing::WriteFile(dir / "stray.img", std::vector<uint8_t>(2000 * 512, 0));
  ASSERT_TRUE(WriteMapfile(dir / "stray.img.map", states, error)) << error;
  const testing::TCommandResult stray = testing::RunCommand({DRAVIK_CLI, "map", dir / "stray.img.map"});
  EXPECT_EQ(stray.exitCode, 0) << stray.err;
  EXPECT_EQ(lines(stray).back(),
            "geometry: 80 cylinders x 2 heads x 10 sectors, from the size (the standard floppy of 1600 sectors)");
}

}  // namespace
}  // namespace dravik
