// The listing of the directory tree: ListTree with its line text and order, and the two
// operations that turn a DOS stamp into text.
#include "fat/Listing.h"

#include <vector>

#include "platform/VisibleText.h"
#include "session/FloppyImg.h"

namespace dravik {

void ForEachInListOrder(const TDirTreeNode* node, const std::function<void(const TDirTreeNode&)>& visit) {
  std::vector<const TDirTreeNode*> pending{node};
  while (!pending.empty()) {
    const TDirTreeNode* n = pending.back();
    pending.pop_back();
    if (n == nullptr) continue;
    visit(*n);
    pending.push_back(n->FirstChild.get());
    pending.push_back(n->NextSibling.get());
  }
}

std::string NodePath(const TDirTreeNode& node, char separator) {
  std::vector<const std::string*> names;
  for (const TDirTreeNode* n = &node; n != nullptr; n = n->Parent) names.push_back(&n->Name);
  std::string path;
  for (size_t i = names.size(); i-- > 0;) {
    path += *names[i];
    path += separator;
  }
  path.pop_back();
  return path;
}

TDateParts TFloppyImg::SplitFatDateTime(uint32_t Stamp) const { return SplitDosStamp(Stamp); }

std::string TFloppyImg::DateTimeText(const TDateParts& Parts) const {
  // "年", "月" and "日 " in GBK.
  return std::to_string(Parts.Year) + "\xC4\xEA" + std::to_string(Parts.Month) + "\xD4\xC2" +
         std::to_string(Parts.Day) + "\xC8\xD5 " + std::to_string(Parts.Hour) + ":" + std::to_string(Parts.Minute) +
         ":" + std::to_string(Parts.Second);
}

void TFloppyImg::ListTree(const TDirTreeNode* Node) {
  ForEachInListOrder(Node, [this](const TDirTreeNode& n) {
    std::string line = "   ";
    line += (n.Attr & AttrArchive) ? 'A' : ' ';
    line += (n.Attr & AttrReadOnly) ? 'R' : ' ';
    line += (n.Attr & AttrHidden) ? 'H' : ' ';
    line += (n.Attr & AttrSystem) ? 'S' : ' ';
    if (n.IsFolder()) {
      line += "    <DIR>    " + std::to_string(n.Size);
    } else {
      // The entry's size field is unsigned; a damaged one must not print as a negative number.
      line += "  " + std::to_string(static_cast<uint32_t>(n.Size)) + "  ";
    }
    line += DateTimeText(SplitFatDateTime(n.WriteStamp));
    line += "  ";
    // A name must neither drive the terminal nor forge a line of its own.
    line += VisibleControls(NodePath(n, '\\'));
    Report(line);
  });
}

}  // namespace dravik
