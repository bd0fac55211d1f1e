// One node of the directory tree: a file or folder of the FAT12 volume with its GBK name,
// attributes, size, DOS stamps and first cluster, linked to parent, first child and next sibling.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace dravik {

// Attribute bits of a directory entry.
constexpr uint16_t AttrReadOnly = 0x01;
constexpr uint16_t AttrHidden = 0x02;
constexpr uint16_t AttrSystem = 0x04;
constexpr uint16_t AttrVolumeLabel = 0x08;
constexpr uint16_t AttrDirectory = 0x10;
constexpr uint16_t AttrArchive = 0x20;
constexpr uint8_t AttrLongName = 0x0F;

struct TDirTreeNode {
  TDirTreeNode* Parent = nullptr;
  std::unique_ptr<TDirTreeNode> FirstChild;
  std::unique_ptr<TDirTreeNode> NextSibling;
  std::string Name;  // GBK; empty only for the root
  uint16_t Attr = 0;
  int32_t Size = 0;  // bytes of a file; entry slots of a folder
  uint8_t CreateFine = 0;
  uint32_t CreateStamp = 0;
  uint32_t AccessStamp = 0;
  uint32_t WriteStamp = 0;
  uint16_t FirstCluster = 0;

  TDirTreeNode() = default;
  TDirTreeNode(const TDirTreeNode&) = delete;
  TDirTreeNode& operator=(const TDirTreeNode&) = delete;
  // Releases children and siblings without recursion: a damaged volume can chain thousands.
  ~TDirTreeNode();

  bool IsFolder() const { return (Attr & AttrDirectory) != 0; }
};

}  // namespace dravik
