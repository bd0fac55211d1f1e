// Digests of what an image holds: the whole file as it lies (the raw dump), and each file of its
// tree as extract writes it, read from the open image piece by piece.
#pragma once

#include <string>
#include <vector>

#include "catalog/Digests.h"
#include "fat/DirTreeNode.h"
#include "platform/FileHandle.h"

namespace dravik {

class TFloppyImg;

// The digests of every byte of the open file, in the order of kinds; false when it cannot be read
// to its end.
bool WholeFileDigests(THandle file, const std::vector<TDigestKind>& kinds, std::vector<std::string>& digests);

// The digests of a file node's bytes from the open image: its cluster chain, the last cluster cut
// to the size, and no further than the image reaches (extract writes no more).
std::vector<std::string> FileDigests(const TFloppyImg& image, THandle file, const TDirTreeNode& node,
                                     const std::vector<TDigestKind>& kinds);

// FileDigests of every file in the order of the listing; folders get an empty list.
std::vector<std::vector<std::string>> TreeDigests(const TFloppyImg& image, THandle file,
                                                  const std::vector<TDigestKind>& kinds);

}  // namespace dravik
