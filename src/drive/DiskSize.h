// What the disk reader and writer learn from the boot sector in their first chunk: the number of
// sectors to move and the number of chunks, the size of each chunk, and where the first FAT lies.
#pragma once

#include <cstdint>

#include "session/BootParams.h"

namespace dravik {

constexpr uint16_t DefaultChunkCount = 24;  // a 1.44 MB disk
constexpr uint32_t DefaultSectorCount = 2880;

// Rewrites boot.SectorCount from the boot sector just copied in; returns the new chunk count. A
// media byte other than 0xF0 gives the size of the standard format its boot parameters name (720 KB,
// 1.2 MB, ...), else 1.44 MB with chunkCount unchanged. Counts are kept to 16 bits.
uint16_t LearnDiskSize(TBootParams& boot, uint16_t chunkCount);

// Sectors in chunk `index` of `count`: 120, or for the last chunk what SectorCount leaves of it,
// taken in 16 bits. A damaged count can give 0 or more than 120 here: the callers judge that.
uint16_t SectorsInChunk(const TBootParams& boot, uint16_t index, uint16_t count);

// The sectors a whole-disk read of `count` chunks moves: every chunk but the last whole, the last
// as SectorsInChunk gives it, taken as at most one chunk (a damaged count of 0 ends the read there).
uint32_t SectorsToMove(const TBootParams& boot, uint16_t count);

// Sector s lies in the first FAT copy, as the reader judges it for repair: both bounds of the copy
// taken by their low 8 bits, and only the first 256 sectors considered.
bool InFirstFatCopy(const TBootParams& boot, uint32_t s);

}  // namespace dravik
