// Checkpoints passed on at a pace: outcomes at once, checkpoints at most once an interval, and the
// one held back passed on when the transfer finishes.
#include <gtest/gtest.h>

#include "rescue/PacedCheckpoints.h"
#include "rescue/SectorStateRecorder.h"

namespace dravik {
namespace {

struct TCounting : SectorStateRecorder {
  void Checkpoint() override { ++checkpoints; }
  int checkpoints = 0;
};

TEST(PacedCheckpoints, PassOutcomesAtOnceAndCheckpointsAtTheirPace) {
  struct Case {
    std::chrono::milliseconds interval;
    int passed, afterFinish;
  } cases[] = {{std::chrono::milliseconds(0), 24, 24}, {std::chrono::hours(1), 1, 2}};  // the first at once
  for (const Case& c : cases) {
    TCounting inner;
    PacedCheckpoints paced(inner, c.interval);
    paced.SetSectorCount(2880);
    for (uint32_t chunk = 0; chunk < 24; ++chunk) {
      paced.SetState(chunk * 120, 120, SectorState::Good);
      paced.Checkpoint();
    }
    EXPECT_EQ(CountStates(inner.States(), SectorState::Good), 2880u);
    EXPECT_EQ(inner.checkpoints, c.passed);
    paced.Finish();
    paced.Finish();
    EXPECT_EQ(inner.checkpoints, c.afterFinish);
  }
}

}  // namespace
}  // namespace dravik
