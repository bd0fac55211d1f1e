// A sink between a whole-disk transfer and another sink: outcomes pass on at once, checkpoints (but
// the first) at most once an interval. A floppy takes over a second a chunk, so each chunk still
// reaches the map; a fast device would otherwise spend more on rewriting the map than on reading.
#include "rescue/PacedCheckpoints.h"

namespace dravik {

PacedCheckpoints::PacedCheckpoints(SectorOutcomeSink& inner, std::chrono::milliseconds interval)
    : inner_(inner), interval_(interval), last_(std::chrono::steady_clock::now()) {}

void PacedCheckpoints::Checkpoint() {
  const auto now = std::chrono::steady_clock::now();
  // The first passes at once: a map exists before anything is read.
  if (!first_ && now - last_ < interval_) {
    held_ = true;
    return;
  }
  inner_.Checkpoint();
  last_ = now;
  held_ = false;
  first_ = false;
}

void PacedCheckpoints::Finish() {
  if (!held_) return;
  inner_.Checkpoint();
  held_ = false;
}

}  // namespace dravik
