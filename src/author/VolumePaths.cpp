// Paths inside a volume: UTF-8 parts split at "\" or "/", shown with "\", and the folders they
// lead to opened from the root down.
#include "author/VolumePaths.h"

namespace dravik {

namespace {
bool IsDotName(const std::string& part) { return part == "." || part == ".."; }
}  // namespace

std::vector<std::string> PathParts(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  // In UTF-8 neither separator is ever part of another character.
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

std::string PathText(const std::vector<std::string>& parts, size_t count) {
  if (count == 0) return "\\";
  std::string text;
  for (size_t i = 0; i < count && i < parts.size(); ++i) text += "\\" + parts[i];
  return text;
}

std::string OpenFolderPath(const TVolume& volume, const std::vector<std::string>& parts, size_t count,
                           TFolderSlots& folder, std::vector<uint16_t>& ancestors) {
  ancestors.assign(1, 0);
  if (std::string error = ReadFolder(volume, 0, folder); !error.empty()) return "\\: " + error;
  for (size_t i = 0; i < count; ++i) {
    if (IsDotName(parts[i])) return PathText(parts, i + 1) + ": \".\" and \"..\" name no folder here";
    const size_t index = FindEntry(folder, parts[i]);
    if (index == SIZE_MAX) return PathText(parts, i + 1) + ": no such folder in the image";
    const TFolderEntry& entry = folder.Entries[index];
    if (!entry.IsFolder()) return PathText(parts, i + 1) + ": not a folder";
    // A folder that points to the root or to a folder above it would lead round in a circle.
    for (uint16_t above : ancestors)
      if (entry.FirstCluster == above)
        return PathText(parts, i + 1) + ": the folder's entry points to a folder above it";
    const uint16_t cluster = entry.FirstCluster;
    if (std::string error = ReadFolder(volume, cluster, folder); !error.empty())
      return PathText(parts, i + 1) + ": " + error;
    ancestors.push_back(cluster);
  }
  return {};
}

std::string OpenEntryPath(const TVolume& volume, std::string_view path, TPathEntry& found) {
  found.Parts = PathParts(path);
  if (found.Parts.empty()) return "\\: the root folder itself";
  const size_t last = found.Parts.size() - 1;
  if (std::string error = OpenFolderPath(volume, found.Parts, last, found.Folder, found.Ancestors); !error.empty())
    return error;
  if (IsDotName(found.Parts[last])) return PathText(found.Parts, last + 1) + ": \".\" and \"..\" cannot be changed";
  found.Index = FindEntry(found.Folder, found.Parts[last]);
  return {};
}

}  // namespace dravik
