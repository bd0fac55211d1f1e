// A sector outcome sink that only keeps the states in memory: for a host that wants to know,
// after a transfer, which sectors were repaired, which stayed bad and which were written.
#pragma once

#include "rescue/SectorState.h"

namespace dravik {

class SectorStateRecorder : public SectorOutcomeSink {
 public:
  void SetSectorCount(uint32_t count) override;
  void SetState(uint32_t first, uint32_t count, SectorState state) override;
  void Checkpoint() override {}
  const SectorStates& States() const { return states_; }

 private:
  SectorStates states_;
};

// How many of the states are `state`.
uint32_t CountStates(const SectorStates& states, SectorState state);

}  // namespace dravik
