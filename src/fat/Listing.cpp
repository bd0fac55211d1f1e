// The listing of the directory tree: ListTree with its line text and order, and the two
// operations that turn a DOS stamp into text.
#include "fat/Listing.h"

#include <charconv>
#include <vector>

#include "platform/GbkText.h"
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

void AppendNodePath(std::string& text, const TDirTreeNode& node, char separator) {
  // Measured first and filled from the end: at most one allocation, however deep the node.
  size_t length = 0;
  for (const TDirTreeNode* n = &node; n != nullptr; n = n->Parent) length += n->Name.size() + 1;
  const size_t start = text.size();
  text.resize(start + length - 1, separator);
  size_t end = text.size();
  for (const TDirTreeNode* n = &node; n != nullptr; n = n->Parent) {
    end -= n->Name.size();
    text.replace(end, n->Name.size(), n->Name);
    if (end > start) --end;  // the separator before it, already in place
  }
}

std::string NodePath(const TDirTreeNode& node, char separator) {
  std::string path;
  AppendNodePath(path, node, separator);
  return path;
}

size_t NodePathBytes(const TDirTreeNode& node) {
  size_t length = 0;
  for (const TDirTreeNode* n = &node; n->Parent != nullptr; n = n->Parent) length += n->Name.size() + 1;
  return length;
}

void AppendShownPath(std::string& text, const TDirTreeNode& node, char separator) {
  if (NodePathBytes(node) <= MaxShownPathBytes) {
    AppendNodePath(text, node, separator);
    return;
  }
  size_t folders = 0;
  for (const TDirTreeNode* n = node.Parent; n != nullptr && n->Parent != nullptr; n = n->Parent) ++folders;
  text += separator;
  text += '<';
  text += std::to_string(folders);
  text += " folders>";
  text += separator;
  text += node.Name;
}

std::string ShownPath(const TDirTreeNode& node, char separator) {
  std::string path;
  AppendShownPath(path, node, separator);
  return path;
}

std::string Utf8NodePath(const TDirTreeNode& node, char separator) {
  std::vector<const TDirTreeNode*> chain;
  for (const TDirTreeNode* n = &node; n->Parent != nullptr; n = n->Parent) chain.push_back(n);
  std::string path;
  for (size_t i = chain.size(); i-- > 0;) {
    path += separator;
    AppendUtf8OfGbk(path, chain[i]->Name);
  }
  return path;
}

std::string ShownUtf8Path(const TDirTreeNode& node, char separator) {
  if (NodePathBytes(node) <= MaxShownPathBytes) return Utf8NodePath(node, separator);
  const std::string shown = ShownPath(node, separator);
  // The elided form's own text is ASCII up to the node's name, which is converted alone.
  std::string path = shown.substr(0, shown.size() - node.Name.size());
  AppendUtf8OfGbk(path, node.Name);
  return path;
}

TDateParts TFloppyImg::SplitFatDateTime(uint32_t Stamp) const { return SplitDosStamp(Stamp); }

namespace {
void AppendNumber(std::string& text, int64_t value) {
  // Months, days, hours, minutes and seconds: most numbers of a line have one or two digits.
  if (value >= 0 && value < 100) {
    if (value >= 10) text += static_cast<char>('0' + value / 10);
    text += static_cast<char>('0' + value % 10);
    return;
  }
  char digits[20];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void AppendDateTime(std::string& text, const TDateParts& parts) {
  // "年", "月" and "日 " in GBK.
  AppendNumber(text, parts.Year);
  text += "\xC4\xEA";
  AppendNumber(text, parts.Month);
  text += "\xD4\xC2";
  AppendNumber(text, parts.Day);
  text += "\xC8\xD5 ";
  AppendNumber(text, parts.Hour);
  text += ':';
  AppendNumber(text, parts.Minute);
  text += ':';
  AppendNumber(text, parts.Second);
}
}  // namespace

std::string TFloppyImg::DateTimeText(const TDateParts& Parts) const {
  std::string text;
  AppendDateTime(text, Parts);
  return text;
}

void TFloppyImg::ListTree(const TDirTreeNode* Node) {
  std::string line;  // one buffer for every line
  ForEachInListOrder(Node, [this, &line](const TDirTreeNode& n) {
    line.assign("   ");
    line += (n.Attr & AttrArchive) ? 'A' : ' ';
    line += (n.Attr & AttrReadOnly) ? 'R' : ' ';
    line += (n.Attr & AttrHidden) ? 'H' : ' ';
    line += (n.Attr & AttrSystem) ? 'S' : ' ';
    if (n.IsFolder()) {
      line += "    <DIR>    ";
      AppendNumber(line, n.Size);
    } else {
      // The entry's size field is unsigned; a damaged one must not print as a negative number.
      line += "  ";
      AppendNumber(line, static_cast<uint32_t>(n.Size));
      line += "  ";
    }
    AppendDateTime(line, SplitFatDateTime(n.WriteStamp));
    line += "  ";
    // A name must neither drive the terminal nor forge a line of its own.
    const size_t pathStart = line.size();
    AppendShownPath(line, n, '\\');
    MakeControlsVisible(line, pathStart);
    Report(line);
  });
}

}  // namespace dravik
