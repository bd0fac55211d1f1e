// Hundreds of random adds, folders made, deletes, moves and renames against a model of the tree:
// our loader lists the model after each step; fsck.fat and mtools check it at checkpoints.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

#include "author/AuthorTestSupport.h"
#include "author/VolumeEdit.h"

namespace dravik {
namespace {

using testing::FileSource;

// Names that fit 8.3, long ones, Chinese ones, and pairs that differ only in case.
const std::vector<std::string> NamePool = {
    "README.TXT", "readme.txt", "Long File Name.document", "long file name.DOCUMENT", "中文文件.txt", "目录",
    "a",          "B.BIN",      "Program Files",           "Program Filez",           "x.y.z",        "Zeta 7",
};

struct TNode {
  std::string name;
  bool folder = false;
  std::string content;
  std::vector<std::unique_ptr<TNode>> children;
  TNode* parent = nullptr;
};

std::string Fold(const std::string& name) {
  std::string folded = name;
  for (char& c : folded)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return folded;
}

class TModel {
 public:
  TModel() { root_.folder = true; }

  TNode* Child(TNode& folder, const std::string& name) {
    for (auto& child : folder.children)
      if (Fold(child->name) == Fold(name)) return child.get();
    return nullptr;
  }
  std::string PathOf(const TNode& node) const {
    if (node.parent == nullptr) return "";
    const std::string above = PathOf(*node.parent);
    return above.empty() ? node.name : above + "/" + node.name;
  }
  void All(TNode& node, std::vector<TNode*>& out) {
    out.push_back(&node);
    for (auto& child : node.children) All(*child, out);
  }
  std::vector<TNode*> Nodes() {
    std::vector<TNode*> out;
    All(root_, out);
    return out;
  }
  TNode& Add(TNode& folder, const std::string& name, bool isFolder, const std::string& content) {
    auto node = std::make_unique<TNode>();
    node->name = name;
    node->folder = isFolder;
    node->content = content;
    node->parent = &folder;
    folder.children.push_back(std::move(node));
    return *folder.children.back();
  }
  std::unique_ptr<TNode> Take(TNode& node) {
    auto& siblings = node.parent->children;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c.get() == &node; });
    std::unique_ptr<TNode> taken = std::move(*it);
    siblings.erase(it);
    return taken;
  }
  bool Below(const TNode& node, const TNode& folder) const {
    for (const TNode* at = &folder; at != nullptr; at = at->parent)
      if (at == &node) return true;
    return false;
  }
  std::map<std::string, testing::TListed> Listing() {
    std::map<std::string, testing::TListed> listing;
    for (TNode* node : Nodes()) {
      if (node->parent == nullptr) continue;
      testing::TListed& listed = listing[PathOf(*node)];
      listed.folder = node->folder;
      listed.size = static_cast<int32_t>(node->content.size());
    }
    return listing;
  }
  std::map<std::string, size_t> Files() {
    std::map<std::string, size_t> files;
    for (TNode* node : Nodes())
      if (node->parent != nullptr)
        files[PathOf(*node) + (node->folder ? "/" : "")] = std::hash<std::string>()(node->content);
    return files;
  }
  TNode& Root() { return root_; }

 private:
  TNode root_;
};

// Contents by their hashes: a difference reads in one line.
std::map<std::string, size_t> Hashed(const std::map<std::string, std::string>& files) {
  std::map<std::string, size_t> hashed;
  for (const auto& [path, content] : files) hashed[path] = std::hash<std::string>()(content);
  return hashed;
}

// Whether a part of the path is a Chinese name that fits 8.3 as it is (no long name).
bool HasShortChineseName(const std::string& path) {
  for (const std::string& part : {std::string("目录")})
    if (path.find(part) != std::string::npos) return true;
  return false;
}

// Only what the model knows: kind and size.
std::map<std::string, testing::TListed> Shape(const std::map<std::string, testing::TListed>& loaded) {
  std::map<std::string, testing::TListed> shape;
  for (const auto& [path, listed] : loaded) {
    testing::TListed& kept = shape[path];
    kept.folder = listed.folder;
    kept.size = listed.size;
  }
  return shape;
}

TEST(RandomEditsTest, VolumeFollowsTheModelThroughHundredsOfChanges) {
  testing::SetEnvironment("MTOOLS_SKIP_CHECK", "1");
  testing::TScratchDir dir;
  TVolume volume = testing::BlankVolume(1440);
  TModel model;
  std::mt19937 random(20261217);
  auto pick = [&random](size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random); };
  auto folders = [&model] {
    std::vector<TNode*> found;
    for (TNode* node : model.Nodes())
      if (node->folder) found.push_back(node);
    return found;
  };
  auto volumePath = [&model](const TNode& node) { return model.PathOf(node); };

  for (int step = 0; step < 500; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const std::vector<uint8_t> before = volume.Bytes;
    const std::vector<TNode*> all = model.Nodes();
    const size_t kind = pick(10);
    std::string error;
    std::string what = "add";
    bool expectError = false;
    if (kind < 4 || all.size() == 1) {  // add a file or make a folder
      std::vector<TNode*> places = folders();
      TNode& folder = *places[pick(places.size())];
      const std::string name = NamePool[pick(NamePool.size())];
      const bool makeFolder = kind == 3;
      expectError = model.Child(folder, name) != nullptr;
      const std::string content(pick(3000), static_cast<char>('A' + step % 26));
      error = makeFolder ? MakeFolder(volume, volumePath(folder) + "/" + name, fixtures::DosStamp(2020, 1, 1, 0, 0, 0))
                         : AddSource(volume, volumePath(folder), FileSource(name, content), false);
      if (!expectError) model.Add(folder, name, makeFolder, makeFolder ? "" : content);
    } else if (kind < 6) {  // delete
      TNode& node = *all[1 + pick(all.size() - 1)];
      const bool recursive = pick(2) == 0;
      expectError = node.folder && !node.children.empty() && !recursive;
      what = "delete " + volumePath(node);
      error = DeleteEntry(volume, volumePath(node), recursive);
      if (!expectError) model.Take(node);
    } else {  // move into a folder, or move and rename
      TNode& node = *all[1 + pick(all.size() - 1)];
      std::vector<TNode*> places = folders();
      TNode* folder = places[pick(places.size())];
      const bool rename = pick(2) == 0;
      std::string name = rename ? NamePool[pick(NamePool.size())] : node.name;
      std::string to = volumePath(*folder) + (rename ? "/" + name : "");
      TNode* there = rename ? model.Child(*folder, name) : nullptr;
      if (there != nullptr && there != &node && there->folder) {  // a folder named as the target takes it in
        folder = there;
        name = node.name;
      }
      // A target that names the entry itself is a rename to that spelling.
      const bool itself = !rename && folder == &node;
      if (itself) folder = node.parent;
      TNode* clash = model.Child(*folder, name);
      // A move that changes nothing (same folder, same spelling) is refused.
      const bool stays = folder == node.parent && name == node.name;
      expectError = stays || (!itself && ((node.folder && model.Below(node, *folder)) || (clash != nullptr && clash != &node)));
      if (to.empty()) to = "\\";
      what = "move " + volumePath(node) + " to " + to;
      error = MoveEntry(volume, volumePath(node), to);
      if (!expectError) {
        std::unique_ptr<TNode> moved = model.Take(node);
        moved->name = name;
        moved->parent = folder;
        folder->children.push_back(std::move(moved));
      }
    }
    if (expectError) {
      EXPECT_NE(error, "") << what;
      EXPECT_TRUE(volume.Bytes == before);
    } else {
      ASSERT_EQ(error, "") << what;
    }
    const std::string path = testing::SaveVolume(volume, dir);
    ASSERT_EQ(Shape(testing::LoadedTree(path)), model.Listing());
    if (step % 100 == 99 && testing::HaveOracles()) {
      ASSERT_EQ(testing::FsckProblems(path), "");
      // mtools reads a short name in its own code page: a Chinese name stored in 8.3 alone (in
      // GBK) comes out garbled there, and is checked by our loader only.
      const std::map<std::string, size_t> copied = Hashed(testing::MtoolsFiles(path, dir));
      const std::map<std::string, size_t> expected = model.Files();
      ASSERT_EQ(copied.size(), expected.size());
      for (const auto& [file, hash] : expected) {
        if (HasShortChineseName(file)) continue;
        ASSERT_EQ(copied.count(file), 1u) << file;
        EXPECT_EQ(copied.at(file), hash) << file;
      }
    }
  }
}

}  // namespace
}  // namespace dravik
