// The clock of the simulated 3.5-inch drive: sector times, turns, head steps, the staggered
// format, controller retries, and flaky sectors readable on their k-th try.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "fixtures/SimulatedDrive.h"

namespace dravik {
namespace {

using fixtures::TSimulatedDisk;

// A turn takes 0.2 s and a track side holds 18 sectors, so a sector passes the head in 0.2 / 18 ≈
// 0.0111 s.
constexpr double Turn = 0.2;
constexpr double SectorTime = Turn / 18;

TEST(DriveTiming, SectorsTurnsStepsAndRetries) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, uint16_t>> runs;  // first, count
    std::set<uint32_t> bad;
    double seconds;
  } cases[] = {
      {"one sector", {{0, 1}}, {}, SectorTime},
      {"a track side", {{0, 18}}, {}, Turn},
      {"both sides of a cylinder", {{0, 36}}, {}, 2 * Turn},
      {"the next cylinder: a step, then its first sector one sector later", {{0, 36}, {36, 1}}, {}, 2 * Turn + 2 * SectorTime},
      {"a sector just missed waits a turn", {{1, 1}, {0, 1}}, {}, 2 * SectorTime + Turn - 2 * SectorTime + SectorTime},
      {"a bad sector: the try and two retries", {{0, 1}}, {0}, SectorTime + 2 * Turn},
      {"a run stops at its bad sector", {{0, 18}}, {3}, 4 * SectorTime + 2 * Turn},
      {"a seek of ten cylinders", {{360, 1}}, {}, 10 * 0.003 + (10 * SectorTime - 10 * 0.003) + SectorTime},
  };
  // Worked cases: sector 1 then 0 costs 2 sector times for 1, then Turn minus 2 to come round,
  // then 1 for sector 0, which is Turn plus one in all. Sector 360 is cylinder 10: ten 3 ms steps
  // inside the ten-sector stagger, then the sector, which is 11 sector times.
  for (const Case& c : cases) {
    auto disk = std::make_shared<TSimulatedDisk>();
    disk->medium.assign(2880 * 512, 0);
    disk->badSectors = c.bad;
    fixtures::TSimulatedDrive drive(disk);
    // The buffer holds 120 sectors, more than any run needs.
    std::vector<uint8_t> buffer(120 * 512);
    for (auto [first, count] : c.runs) drive.Transfer('a', first, count, buffer.data(), true);
    EXPECT_NEAR(disk->seconds, c.seconds, 1e-9) << c.what;
  }
}

TEST(DriveTiming, AFlakySectorReadsOnItsKthTryRetriesIncluded) {
  auto disk = std::make_shared<TSimulatedDisk>();
  disk->medium.assign(2880 * 512, 0);
  disk->flakySectors = {{0, 5}};
  fixtures::TSimulatedDrive drive(disk);
  std::vector<uint8_t> buffer(512);
  // Three tries a transfer: the first transfer fails after three, the second reads on its second.
  EXPECT_EQ(drive.Transfer('a', 0, 1, buffer.data(), true), StatusDataError);
  // The failed transfer costs the sector once, plus a turn for each of the two retries.
  EXPECT_NEAR(disk->seconds, SectorTime + 2 * Turn, 1e-9);
  EXPECT_EQ(drive.Transfer('a', 0, 1, buffer.data(), true), StatusOk);
  EXPECT_EQ(drive.Transfer('a', 0, 1, buffer.data(), true), StatusOk) << "read once, it stays readable";
  // Three tries in the first transfer, two in the second and one in the third make 6.
  EXPECT_EQ(disk->flakyTries[0], 6u);
}

TEST(DriveTiming, ASoundDiskReadsInATurnPerSideAndASectorPerStep) {
  auto disk = std::make_shared<TSimulatedDisk>();
  disk->medium = fixtures::PatternedDisk(2880, 0xF0, 2880);
  TFloppyImg image;
  image.MakeDrive = fixtures::SimulatedDriveFactory(disk);
  THandle file = NoHandle;
  ASSERT_TRUE(image.ReadDisk(file, 'a'));
  CloseHandle(file);
  // There are 2880 / 18 = 160 track sides at a turn each, and 79 steps between 80 cylinders, each
  // costing one sector of stagger.
  EXPECT_NEAR(disk->seconds, 160 * Turn + 79 * SectorTime, 1e-6);
  // MediumLimitSeconds counts each of those steps at its 3 ms instead.
  EXPECT_NEAR(fixtures::MediumLimitSeconds(disk->timing, 2880), 160 * Turn + 79 * 0.003, 1e-9);
}

}  // namespace
}  // namespace dravik
