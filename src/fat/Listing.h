// The listing of the directory tree: the order of its lines (every node, next sibling before
// first child) and the text of one line.
#pragma once

#include <functional>
#include <string>

#include "fat/DirTreeNode.h"

namespace dravik {

// Visits node and everything reachable from it through NextSibling and FirstChild, each node
// before its next sibling's branch and that before its own first child's. No recursion.
void ForEachInListOrder(const TDirTreeNode* node, const std::function<void(const TDirTreeNode&)>& visit);

// The names from below the root down to node, each ended by separator, the last one without:
// "\SUB\README.TXT" with "\" for a node two levels down; empty for the root.
std::string NodePath(const TDirTreeNode& node, char separator);
// The same path added to the end of text.
void AppendNodePath(std::string& text, const TDirTreeNode& node, char separator);

}  // namespace dravik
