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

// The longest path that is printed whole. Real disks stay far below it (Windows paths end at 260
// characters); a hostile tree of deep folders with long names would otherwise repeat megabytes of
// names on every line, so that output grew with the square of the image.
constexpr size_t MaxShownPathBytes = 1024;
// The length of NodePath(node, separator).
size_t NodePathBytes(const TDirTreeNode& node);
// NodePath when it is at most MaxShownPathBytes long; else the folders above the node are
// elided with their count: "\<997 folders>\DEEP.TXT".
void AppendShownPath(std::string& text, const TDirTreeNode& node, char separator);
std::string ShownPath(const TDirTreeNode& node, char separator);
// NodePath and ShownPath in UTF-8, each name converted on its own: "\" can be the second byte of
// a GBK character, so a name that ends in a lead byte (as a deleted Chinese 8.3 name does) would
// otherwise take the separator after it into one character.
std::string Utf8NodePath(const TDirTreeNode& node, char separator);
std::string ShownUtf8Path(const TDirTreeNode& node, char separator);

}  // namespace dravik
