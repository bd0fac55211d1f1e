// Recovery of deleted files: the deleted entries chosen by path, and their writing into a folder
// by the rules of extraction, each file's bytes taken from its first cluster on.
#include "catalog/Recovery.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "fat/ExtractPlan.h"
#include "fat/ExtractWalk.h"
#include "fat/Listing.h"
#include "platform/FileHandle.h"
#include "session/FloppyImg.h"

namespace dravik {

namespace {
// "\" between the names and before the first, whichever of "\" and "/" was typed.
std::string NormalPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  if (path.empty() || path[0] != '\\') path.insert(path.begin(), '\\');
  while (path.size() > 1 && path.back() == '\\') path.pop_back();
  return path;
}

}  // namespace

std::string DeletedPath(const TDirTreeNode& node) { return Utf8NodePath(node, '\\'); }

TRecoveryPlan PlanRecovery(const TDeletedTree& tree, const std::vector<std::string>& paths) {
  TRecoveryPlan plan;
  plan.Root = std::make_unique<TDirTreeNode>();
  plan.Root->Attr = AttrDirectory;
  if (tree.Root == nullptr) {
    plan.Unmatched = paths;
    return plan;
  }
  std::unordered_map<const TDirTreeNode*, const TDeletedEntry*> entryOf;
  for (const TDeletedEntry& entry : tree.Entries) entryOf.emplace(entry.Node, &entry);

  // The nodes chosen by name, then everything below them.
  std::unordered_set<const TDirTreeNode*> chosen;
  std::unordered_map<std::string, bool> wanted;
  for (const std::string& path : paths) wanted.emplace(NormalPath(path), false);
  std::vector<std::pair<const TDirTreeNode*, bool>> pending{{tree.Root->FirstChild.get(), paths.empty()}};
  while (!pending.empty()) {
    auto [n, below] = pending.back();
    pending.pop_back();
    if (n == nullptr) continue;
    pending.emplace_back(n->NextSibling.get(), below);
    bool picked = below;
    if (!wanted.empty()) {
      if (auto it = wanted.find(NormalPath(DeletedPath(*n))); it != wanted.end()) {
        it->second = true;
        picked = true;
      }
    }
    if (picked) chosen.insert(n);
    pending.emplace_back(n->FirstChild.get(), picked);
  }
  for (const std::string& path : paths)
    if (!wanted.at(NormalPath(path))) plan.Unmatched.push_back(path);

  // A chosen file whose data is gone is left out; the folders above what stays are kept.
  std::unordered_set<const TDirTreeNode*> kept;
  for (const TDeletedEntry& entry : tree.Entries) {
    if (chosen.count(entry.Node) == 0) continue;
    if (!entry.Node->IsFolder() && entry.State == TRecoverability::Overwritten) {
      plan.Overwritten.push_back(&entry);
      continue;
    }
    for (const TDirTreeNode* n = entry.Node; n != nullptr && n->Parent != nullptr && kept.insert(n).second;)
      n = n->Parent;
  }

  // The kept nodes copied in the order of the listing, each below its parent's copy.
  std::unordered_map<const TDirTreeNode*, TDirTreeNode*> copies{{tree.Root.get(), plan.Root.get()}};
  std::unordered_map<TDirTreeNode*, TDirTreeNode*> lastChild;
  ForEachInListOrder(tree.Root->FirstChild.get(), [&](const TDirTreeNode& n) {
    if (kept.count(&n) == 0) return;
    TDirTreeNode* parent = copies.at(n.Parent);
    std::unique_ptr<TDirTreeNode> copy = CopyOfNode(n);
    copy->Parent = parent;
    TDirTreeNode* made = copy.get();
    TDirTreeNode*& last = lastChild[parent];
    if (last == nullptr)
      parent->FirstChild = std::move(copy);
    else
      last->NextSibling = std::move(copy);
    last = made;
    copies.emplace(&n, made);
  });
  return plan;
}

void RecoverInto(const TFloppyImg& image, const TRecoveryPlan& plan, const std::string& folder, bool skipAllocated,
                 TExtractReport& report) {
  report = {};
  const auto imageSize = static_cast<uint64_t>(std::max<int64_t>(HandleSize(image.ImageHandle), 0));
  const TFilePieces pieces = [skipAllocated, imageSize](const TFloppyImg& img, const TDirTreeNode& file,
                                                         const TFilePiece& piece) {
    for (const TByteRun& run :
         DeletedFileRuns(img, imageSize, file.FirstCluster, static_cast<uint32_t>(file.Size), skipAllocated)) {
      for (uint64_t done = 0; done < run.Length;) {
        const auto length = static_cast<size_t>(std::min<uint64_t>(run.Length - done, MaxFilePieceBytes));
        if (!piece(static_cast<uint32_t>(run.Offset + done), length)) return;
        done += length;
      }
    }
  };
  ExtractToFolder(image, plan.Root.get(), folder, pieces, report);
}

}  // namespace dravik
