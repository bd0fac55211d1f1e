// Recovery of deleted files: the deleted entries chosen by path, and their writing into a folder
// by the rules of extraction, each file's bytes taken from its first cluster on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "catalog/DeletedEntries.h"
#include "fat/DirTreeNode.h"
#include "fat/ExtractReport.h"

namespace dravik {

class TFloppyImg;

struct TRecoveryPlan {
  // What is written: the chosen deleted entries, everything deleted below a chosen folder, and
  // the folders above them (live ones too, so that each file keeps its place).
  std::unique_ptr<TDirTreeNode> Root;
  // Chosen files whose first cluster is used again: nothing of them is known, nothing is written.
  std::vector<const TDeletedEntry*> Overwritten;
  // The paths that name no entry of the deleted tree.
  std::vector<std::string> Unmatched;
};

// The path of a node of the deleted tree as `list --deleted` prints it: UTF-8, the names from
// below the root each after a "\" ("\SUB\_EADME.TXT").
std::string DeletedPath(const TDirTreeNode& node);

// Chooses from tree the nodes that paths name (UTF-8, as DeletedPath gives them; "/" may stand
// for "\" and the leading one may be left out), all deleted entries when paths is empty. A path
// of a folder, deleted or live, chooses everything deleted below it.
TRecoveryPlan PlanRecovery(const TDeletedTree& tree, const std::vector<std::string>& paths);

// Writes the plan's tree into folder as ExtractTree writes a tree (free space checked first,
// names escaped, never through a link, never over the image, times and attributes set, every
// node passed over told through image.OnPassedOver); the image must be open (ImageHandle). A
// file's bytes are its size from its first cluster on, contiguous, or stepping over clusters
// that the FAT gives to live files when skipAllocated; the disk's end cuts them.
void RecoverInto(const TFloppyImg& image, const TRecoveryPlan& plan, const std::string& folder, bool skipAllocated,
                 TExtractReport& report);

}  // namespace dravik
