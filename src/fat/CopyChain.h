// A file node's bytes copied out of the image cluster by cluster along its FAT chain, the last
// cluster cut to the node's size: the part of extraction that is the same on every system.
#pragma once

#include <cstdint>

#include "platform/FileHandle.h"
#include "session/FloppyImg.h"

namespace dravik {

// Writes the node's bytes into File from offset 0; returns how many were written. A chain that
// comes back to a cluster it passed ends at the repetition; one that runs beyond the end of the
// image ends there.
uint64_t CopyChain(const TFloppyImg& Image, const TDirTreeNode& Node, THandle File);

}  // namespace dravik
