// A sector outcome sink that only keeps the states in memory: for a host that wants to know,
// after a transfer, which sectors were repaired, which stayed bad and which were written.
#include "rescue/SectorStateRecorder.h"

#include <algorithm>

namespace dravik {

void SectorStateRecorder::SetSectorCount(uint32_t count) { states_.resize(count, SectorState::NotTried); }

void SectorStateRecorder::SetState(uint32_t first, uint32_t count, SectorState state) {
  // An outcome past the size told so far is still an outcome: the list grows rather than lose it.
  const uint64_t end = static_cast<uint64_t>(first) + count;
  if (end > states_.size()) states_.resize(end, SectorState::NotTried);
  std::fill(states_.begin() + first, states_.begin() + static_cast<std::ptrdiff_t>(end), state);
}

uint32_t CountStates(const SectorStates& states, SectorState state) {
  return static_cast<uint32_t>(std::count(states.begin(), states.end(), state));
}

}  // namespace dravik
