// Fuzz target: any text as a GNU ddrescue mapfile, for a disk of unknown size (for inputs of odd
// length, with an image of 1.44 MB ending a block open to the end) and for a 1.44 MB one; a map that
// is accepted must come back the same through the writer's text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rescue/Mapfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (uint32_t expected : {0u, 2880u}) {
    dravik::SectorStates states;
    std::string error;
    const uint32_t openEnd = expected == 0 && size % 2 == 1 ? 2880u : 0u;
    if (!dravik::ParseMapfile(text, "fuzz.map", expected, states, error, openEnd)) {
      if (!states.empty() || error.rfind("fuzz.map:", 0) != 0) std::abort();
      continue;
    }
    if (states.empty() || (expected != 0 && states.size() != expected)) std::abort();
    dravik::SectorStates again;
    if (!dravik::ParseMapfile(dravik::FormatMapfile(states), "again.map", expected, again, error) || again != states)
      std::abort();
  }
  return 0;
}
