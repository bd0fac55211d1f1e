// Paths inside a volume: UTF-8 parts split at "\" or "/", shown with "\", and the folders they
// lead to opened from the root down.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "author/DirectorySlots.h"

namespace dravik {

// The parts of path; empty parts (doubled or leading separators) are dropped.
std::vector<std::string> PathParts(std::string_view path);

// The first count parts as the volume shows them: "\" before each, "\" alone for the root.
std::string PathText(const std::vector<std::string>& parts, size_t count);

// Opens the folder that the first count parts lead to. ancestors receives the first cluster of each
// folder on the way, the root's 0 first and the folder's own last. An error text naming the part
// that is missing or not a folder.
std::string OpenFolderPath(const TVolume& volume, const std::vector<std::string>& parts, size_t count,
                           TFolderSlots& folder, std::vector<uint16_t>& ancestors);

// The folder and entry a path names: the entry's index in folder, or SIZE_MAX when the last part
// names nothing there (then only the folder exists). The root itself has no entry: an error.
struct TPathEntry {
  std::vector<std::string> Parts;
  TFolderSlots Folder;
  std::vector<uint16_t> Ancestors;
  size_t Index = SIZE_MAX;
};
std::string OpenEntryPath(const TVolume& volume, std::string_view path, TPathEntry& found);

}  // namespace dravik
