// The map grid: its geometry from boot parameters or the medium's size, and its text in the core
// and from dravik-cli map.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TestSupport.h"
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
      {3360, true, Boot(21, 2), {80, 2, 21}},
      {1440, true, Boot(18, 2), {40, 2, 18}},   // the boot sector's own track size wins when it divides
      {2880, true, Boot(0, 2), {80, 2, 18}},    // a damaged boot sector: the size decides
      {2880, true, Boot(17, 2), {80, 2, 18}},   // does not divide
      {2880, true, Boot(18, 0), {80, 2, 18}},
      {100, false, {}, {6, 1, 18}},             // unknown size: rows of 18, the last one short
      {100, true, Boot(10, 1), {10, 1, 10}},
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
  ASSERT_EQ(lines.size(), 161u);
  EXPECT_EQ(lines[0], "C00 H0 +++++++++");
  EXPECT_EQ(lines[1], "C00 H1 --+++++++");
  EXPECT_EQ(lines[158], "C79 H0 +++++++++");
  EXPECT_EQ(lines[159], "C79 H1 ?????????");
  EXPECT_EQ(lines[160], "legend: + good, - bad, ? not tried");

  SectorStates written(100, S::Verified);
  written[0] = S::Mismatch;
  written[99] = S::NotWritten;
  const std::vector<std::string> odd = GridLines(written, GridGeometry(100));
  EXPECT_EQ(odd[0], "C00 H0 !vvvvvvvvvvvvvvvvv");
  EXPECT_EQ(odd[5], "C05 H0 vvvvvvvvv.");
  EXPECT_EQ(odd.back(), "legend: v verified, ! mismatch, . not written");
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

  testing::WriteFile(dir / "bad.map", {'0', ' ', '+', '\n', '0', ' ', '0', 'x', '2', '0', '0', ' ', 'x', '\n'});
  testing::TCommandResult bad = testing::RunCommand({DRAVIK_CLI, "map", dir / "bad.map"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.err, "dravik-cli: " + dir / "bad.map" + ":2: unknown block status 'x'\n");
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(testing::RunCommand({DRAVIK_CLI, "map"}).exitCode, 2);
}

}  // namespace
}  // namespace dravik
