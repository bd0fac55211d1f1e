// The map kept up to date during a transfer: the states as the reader or writer reports them,
// put on disk at every checkpoint where something changed.
#include <algorithm>

#include "rescue/Mapfile.h"

namespace dravik {

MapfileKeeper::MapfileKeeper(std::string MapPath, SectorStates Initial)
    : mapPath_(std::move(MapPath)), states_(std::move(Initial)) {}

void MapfileKeeper::SetSectorCount(uint32_t count) {
  if (count == states_.size()) return;
  states_.resize(count, SectorState::NotTried);
  changed_ = true;
}

void MapfileKeeper::SetState(uint32_t first, uint32_t count, SectorState state) {
  if (first >= states_.size()) return;
  const size_t end = first + std::min<size_t>(count, states_.size() - first);
  for (size_t i = first; i < end; ++i)
    if (states_[i] != state) {
      states_[i] = state;
      changed_ = true;
    }
}

void MapfileKeeper::Checkpoint() {
  if (!changed_ || states_.empty()) return;
  std::string error;
  if (WriteMapfile(mapPath_, states_, error)) {
    changed_ = false;
  } else if (lastError_.empty()) {
    lastError_ = error;
  }
}

}  // namespace dravik
