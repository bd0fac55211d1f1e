// A sink between a whole-disk transfer and another sink: outcomes pass on at once, checkpoints (but
// the first) at most once an interval. A floppy takes over a second a chunk, so each chunk still
// reaches the map; a fast device would otherwise spend more on rewriting the map than on reading.
#pragma once

#include <chrono>

#include "rescue/SectorState.h"

namespace dravik {

class PacedCheckpoints : public SectorOutcomeSink {
 public:
  // The pace that lets every chunk of a real floppy through.
  static constexpr std::chrono::milliseconds FloppyPace{250};

  PacedCheckpoints(SectorOutcomeSink& inner, std::chrono::milliseconds interval);
  void SetSectorCount(uint32_t count) override { inner_.SetSectorCount(count); }
  void SetState(uint32_t first, uint32_t count, SectorState state) override { inner_.SetState(first, count, state); }
  void Checkpoint() override;
  // The transfer is over: the checkpoint held back, if any, passes on now.
  void Finish();

 private:
  SectorOutcomeSink& inner_;
  std::chrono::milliseconds interval_;
  std::chrono::steady_clock::time_point last_;
  bool held_ = false;
  bool first_ = true;
};

}  // namespace dravik
