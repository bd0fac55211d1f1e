// Helpers of the volume-change tests: blank volumes, sources made in memory, and the views of an
// image that the oracles give (our loader's tree, fsck.fat, the files mtools copies out).
#include "author/AuthorTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "author/BlankImage.h"
#include "author/ShortNames.h"
#include "fat/Listing.h"
#include "platform/GbkText.h"

namespace dravik::testing {

// Checks the label into its stored bytes, then opens a blank image of the standard format for
// sizeKb with a fixed serial, so every test's volume is byte-for-byte the same. An empty string
// from CheckVolumeLabel or OpenVolume means success. A failure is only recorded, and a volume is
// still returned. sizeKb must be one of the standard sizes, because FindDiskFormat's result is
// dereferenced unchecked.
TVolume BlankVolume(uint16_t sizeKb, const std::string& label) {
  std::string labelBytes;
  EXPECT_EQ(CheckVolumeLabel(label, labelBytes), "");
  TVolume volume;
  EXPECT_EQ(OpenVolume(MakeBlankImage(*FindDiskFormat(sizeKb), labelBytes, 0x1234ABCD), volume), "");
  return volume;
}

TSourceEntry FileSource(const std::string& name, const std::string& content, uint32_t writeStamp) {
  TSourceEntry source;
  source.Name = name;
  source.Data.assign(content.begin(), content.end());
  // A writeStamp of 0 selects the default stamp, so the tests never write a zero stamp. 0x20 is
  // the FAT archive attribute.
  source.WriteStamp = writeStamp != 0 ? writeStamp : fixtures::DosStamp(2020, 5, 17, 10, 30, 44);
  source.Attr = 0x20;
  return source;
}

TSourceEntry FolderSource(const std::string& name, std::vector<TSourceEntry> children, uint32_t writeStamp) {
  TSourceEntry source;
  source.Name = name;
  source.IsFolder = true;
  source.WriteStamp = writeStamp != 0 ? writeStamp : fixtures::DosStamp(2019, 1, 2, 3, 4, 6);
  source.Children = std::move(children);
  return source;
}

// The key is NodePath with '/' between parts, its leading '/' cut off and turned from GBK into
// UTF-8. For example, "/A/B.TXT" becomes "A/B.TXT". Folders list size 0 whatever the node holds,
// and the access date is the high 16 bits of AccessStamp.
std::map<std::string, TListed> LoadedTree(const std::string& imagePath) {
  TFloppyImg image;
  std::map<std::string, TListed> tree;
  EXPECT_EQ(image.LoadImage(imagePath), LoadedRaw);
  // An image that failed to load may have no root, so an empty tree is returned instead.
  if (!image.Root) return tree;
  ForEachInListOrder(image.Root.get(), [&tree](const TDirTreeNode& n) {
    // The root has no parent and no path of its own, so it is left out.
    if (n.Parent == nullptr) return;
    tree[GbkToUtf8(NodePath(n, '/').substr(1))] = {
        n.IsFolder(),  n.Attr,        n.IsFolder() ? 0 : n.Size,
        n.WriteStamp,  n.CreateStamp, static_cast<uint16_t>(n.AccessStamp >> 16),
        n.FirstCluster};
  });
  return tree;
}

bool HaveOracles() { return HaveProgram("fsck.fat") && HaveProgram("mcopy") && HaveProgram("mdir"); }

std::string FsckProblems(const std::string& imagePath) {
  const TCommandResult fsck = RunCommand({"fsck.fat", "-n", imagePath});
  // fsck.fat -n changes nothing, and a nonzero exit means it found problems. Its report is stdout
  // followed by stderr.
  return fsck.exitCode == 0 ? std::string() : fsck.out + fsck.err;
}

std::map<std::string, std::string> MtoolsFiles(const std::string& imagePath, const TScratchDir& dir) {
  namespace fs = std::filesystem;
  const fs::path out = fs::path(dir.Path()) / "mtools-out";
  // The output folder is emptied on each call, so files from an earlier call in the same scratch
  // folder do not mix in.
  fs::remove_all(out);
  fs::create_directories(out);
  std::map<std::string, std::string> files;
  const TCommandResult listed = RunCommand({"mdir", "-b", "-i", imagePath, "::"});
  if (listed.out.empty()) return files;  // an empty root: nothing to copy
  const TCommandResult copied = RunCommand({"mcopy", "-s", "-n", "-m", "-i", imagePath, "::*", out.string()});
  EXPECT_EQ(copied.exitCode, 0) << copied.err;
  // Paths are made relative to the output folder in '/' form. A folder gets a trailing "/" and
  // empty content, so it cannot be mistaken for an empty file of the same name.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(out)) {
    const std::string relative = fs::relative(entry.path(), out).generic_string();
    if (entry.is_directory()) {
      files[relative + "/"] = "";
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      files[relative] = content.str();
    }
  }
  return files;
}

std::string SaveVolume(const TVolume& volume, const TScratchDir& dir, const std::string& name) {
  const std::string path = dir / name;
  WriteFile(path, volume.Bytes);
  return path;
}

}  // namespace dravik::testing
