// One node of the directory tree: a file or folder of the FAT12 volume with its GBK name,
// attributes, size, DOS stamps and first cluster, linked to parent, first child and next sibling.
#include "fat/DirTreeNode.h"

#include <vector>

namespace dravik {

TDirTreeNode::~TDirTreeNode() {
  std::vector<std::unique_ptr<TDirTreeNode>> pending;
  if (FirstChild) pending.push_back(std::move(FirstChild));
  if (NextSibling) pending.push_back(std::move(NextSibling));
  while (!pending.empty()) {
    std::unique_ptr<TDirTreeNode> node = std::move(pending.back());
    pending.pop_back();
    // Unlinked first, so that the node's own destructor has nothing left to walk.
    if (node->FirstChild) pending.push_back(std::move(node->FirstChild));
    if (node->NextSibling) pending.push_back(std::move(node->NextSibling));
  }
}

}  // namespace dravik
