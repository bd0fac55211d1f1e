// The fileobjects of a volume's live tree: each node's path, stamps, byte runs along its cluster
// chain, digests read from the open image, and the damage a sector map finds in it.
#pragma once

#include <unordered_map>
#include <vector>

#include "catalog/DeletedEntries.h"
#include "catalog/Dfxml.h"
#include "fat/DirTreeNode.h"
#include "platform/FileHandle.h"

namespace dravik {

class TFloppyImg;

// The byte runs of a file node: its cluster chain as the pieces extract copies, neighbouring
// pieces joined, the last cut to the size.
std::vector<TDfxmlRun> FileRuns(const TFloppyImg& image, const TDirTreeNode& file);

// One record per node below the root, in the listing's order. damaged gives the sectors not good
// per node when a map was read (nullptr: none was).
std::vector<TDfxmlFile> LiveFileObjects(const TFloppyImg& image, THandle file, const std::vector<TDigestKind>& kinds,
                                        const std::unordered_map<const TDirTreeNode*, uint32_t>* damaged);

// One record per deleted entry of tree, in its order: the path below the folders that held it,
// the stamps its entry keeps, and the byte runs and digests of what recovery would take (clusters
// of live files stepped over, as The Sleuth Kit reads a deleted file), from the image's bytes.
std::vector<TDfxmlFile> DeletedFileObjects(const TDeletedTree& tree, const uint8_t* imageBytes, size_t size,
                                           const std::vector<TDigestKind>& kinds);

}  // namespace dravik
