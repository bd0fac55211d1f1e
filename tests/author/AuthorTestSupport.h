// Helpers of the volume-change tests: blank volumes, sources made in memory, and the views of an
// image that the oracles give (our loader's tree, fsck.fat, the files mtools copies out).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "author/Volume.h"
#include "platform/SourceFiles.h"

namespace dravik::testing {

// A blank volume of a standard size, labelled label.
TVolume BlankVolume(uint16_t sizeKb, const std::string& label = "");

TSourceEntry FileSource(const std::string& name, const std::string& content, uint32_t writeStamp = 0);
TSourceEntry FolderSource(const std::string& name, std::vector<TSourceEntry> children, uint32_t writeStamp = 0);

// What our loader lists of a node: UTF-8 path ("/" between parts, no leading one) to these.
struct TListed {
  bool folder = false;
  uint16_t attr = 0;
  int32_t size = 0;
  uint32_t writeStamp = 0;
  uint32_t createStamp = 0;
  uint16_t accessDate = 0;
  uint16_t firstCluster = 0;
  bool operator==(const TListed&) const = default;
};
std::map<std::string, TListed> LoadedTree(const std::string& imagePath);

// Whether the oracles of other makers are here (mtools, dosfstools).
bool HaveOracles();

// fsck.fat -n on the image: empty when clean, else its report.
std::string FsckProblems(const std::string& imagePath);

// Every file mtools copies out of the image: UTF-8 path to content ("/" between parts); folders
// as path + "/" with empty content.
std::map<std::string, std::string> MtoolsFiles(const std::string& imagePath, const TScratchDir& dir);

// Writes the volume's bytes to dir/name and returns the path.
std::string SaveVolume(const TVolume& volume, const TScratchDir& dir, const std::string& name = "disk.img");

}  // namespace dravik::testing
