// The 8.3 names of the directory tree's nodes, found again in their folders' entries (the tree
// keeps the name a listing shows, the long one where there is one), and the root's bytes.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "session/FloppyImg.h"

namespace dravik {

struct TEntryNames {
  std::unordered_map<const TDirTreeNode*, std::string> ShortNames;  // GBK, as ShortName gives it
  std::vector<uint8_t> RootEntries;  // the root directory's bytes, as far as the image holds them
};

// Reads the folders of the loaded image (ImageHandle open) as the tree was built from them, each
// cluster serving one folder only, and matches each node with its entry in order.
TEntryNames FindEntryNames(const TFloppyImg& image);

}  // namespace dravik
