// The bytes an extraction writes, known before it writes any: the pieces of the image that make
// up one file, and their total over a tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "fat/DirTreeNode.h"

namespace dravik {

class TFloppyImg;

// Receives the image offset and length of one piece; returns false to stop.
using TFilePiece = std::function<bool(uint32_t offset, size_t length)>;

// The most bytes of one piece: clusters that follow each other in the image make one piece, so that
// a file is copied with few reads and writes, up to this size.
constexpr size_t MaxFilePieceBytes = size_t{1} << 20;

// The pieces of the image that a file node's bytes come from, in order: its cluster chain, whole
// clusters before the last one and the last cut to the size, neighbouring clusters joined into
// one piece. The chain alone decides how many clusters there are; a chain that comes back to a
// cluster it passed ends at the repetition.
void ForEachFilePiece(const TFloppyImg& image, const TDirTreeNode& file, const TFilePiece& piece);

// Where the bytes of a file node come from: ForEachFilePiece for the files of the tree; deleted
// files, which keep no chain, give theirs another way.
using TFilePieces = std::function<void(const TFloppyImg& image, const TDirTreeNode& file, const TFilePiece& piece)>;

// The bytes that extracting node writes - the node itself and, for a folder, everything below it
// that has an extractable name - from an image of imageSize bytes. Files that share clusters each
// count in full, since each gets its own copy.
uint64_t ExtractTotalBytes(const TFloppyImg& image, const TDirTreeNode& node, int64_t imageSize,
                           const TFilePieces& pieces = ForEachFilePiece);

}  // namespace dravik
