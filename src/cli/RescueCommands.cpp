// The rescue commands of dravik-cli: the damage report of an image and its map, the listing
// with damaged entries marked, and the sector map as a grid.
#include "cli/RescueCommands.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/ContentDigests.h"
#include "cli/HashReport.h"
#include "cli/ImageLoad.h"
#include "cli/JsonReport.h"
#include "cli/RescueJson.h"
#include "fat/Listing.h"
#include "platform/PathInfo.h"
#include "rescue/DamageReport.h"
#include "rescue/DamageVolume.h"
#include "rescue/ImageMap.h"
#include "rescue/MapGrid.h"
#include "rescue/Mapfile.h"

namespace dravik {
namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;

// Loads the image and the map that describes it, and finds the damage on the volume as the map
// says it can be read; on failure prints the error line. An image whose sector 0 was never read
// (GNU ddrescue leaves zeros there) is of no format LoadImage knows: its map still tells why, and
// the report what can be known.
// With fileDigests, the digests of options.digests of every node in the listing's order, read
// before the image is closed.
bool LoadDamage(TFloppyImg& image, const std::string& path, const TRescueOptions& options, TDamageReport& report,
                std::vector<std::vector<std::string>>* fileDigests = nullptr) {
  const int loaded = image.LoadImage(path);
  const int64_t bytes = HandleSize(image.ImageHandle);
  const uint64_t sectors = bytes > 0 ? static_cast<uint64_t>(bytes) / SectorBytes : 0;
  const std::string mapPath = options.map.empty() ? MapPathFor(path) : options.map;
  SectorStates states;
  std::string error;
  bool ok = false;
  if (loaded != LoadNothing && (sectors == 0 || sectors > UINT32_MAX)) {
    TCliOutput::Error(path, "cannot be described by a sector map");
  } else if (loaded == LoadedArchiveImage && options.map.empty() && !PathExists(mapPath)) {
    // An archive records each sector's state itself; a map beside it, from a later rescue, wins.
    states = image.ArchiveStates;
    ok = states.size() == sectors;
    if (!ok) TCliOutput::Error(path, "its sector states do not cover its sectors");
  } else if (loaded != LoadNothing) {
    ok = ReadImageMap(mapPath, sectors, states, error);
    if (!ok) TCliOutput::Error(error);
  } else {
    ok = image.ImageHandle > 0 && sectors > 0 && sectors <= UINT32_MAX &&
         ReadImageMap(mapPath, sectors, states, error) && !IsSoundState(states[0]);
    if (!ok) TCliOutput::Error(path, LoadFailure(image));
  }
  if (ok) report = FindDamageOnVolume(image, states);
  if (ok && fileDigests != nullptr && !options.digests.empty())
    *fileDigests = TreeDigests(image, image.ImageHandle, options.digests);
  CloseHandle(image.ImageHandle);
  image.ImageHandle = NoHandle;
  return ok;
}

}  // namespace

int CommandDamage(TFloppyImg& image, const TCliOutput& out, const std::string& path, const TRescueOptions& options) {
  TDamageReport report;
  if (!LoadDamage(image, path, options, report)) return ExitFailed;
  if (options.json) {
    TCliOutput::Utf8(DamageJson(report).dump(2));
  } else {
    for (const std::string& line : DamageReportLines(report)) out.Line(line);
  }
  return ExitOk;
}

int CommandListDamaged(TFloppyImg& image, const TCliOutput& out, const std::string& path,
                       const TRescueOptions& options) {
  TDamageReport report;
  std::vector<std::vector<std::string>> digests;  // in the listing's order, empty for folders
  if (!LoadDamage(image, path, options, report, &digests)) return ExitFailed;
  for (const std::string& line : DamageNoteLines(report)) TCliOutput::Error(path, line);
  // Damaged sectors by their file or folder; the root directory's under the root.
  std::unordered_map<const TDirTreeNode*, uint32_t> damaged;
  for (const TDamageGroup& group : report.Groups)
    if (group.Node != nullptr) damaged[group.Node] += group.Sectors();
  std::vector<uint32_t> counts;  // in the listing's order
  ForEachInListOrder(image.Root.get(), [&](const TDirTreeNode& node) {
    auto it = damaged.find(&node);
    counts.push_back(it == damaged.end() ? 0 : it->second);
  });
  if (options.json) {
    nlohmann::json nodes = TreeJson(image.Root.get());
    for (size_t i = 0; i < nodes.size() && i < counts.size(); ++i) nodes[i]["damaged"] = counts[i];
    for (size_t i = 0; i < nodes.size() && i < digests.size(); ++i)
      if (!digests[i].empty()) nodes[i].update(DigestsJson(options.digests, digests[i]));
    TCliOutput::Utf8(nodes.dump(2));
    return ExitOk;
  }
  size_t next = 0;
  image.TestInfo = [&](TFloppyImg*, const std::string& line) {
    const uint32_t count = next < counts.size() ? counts[next] : 0;
    const std::string columns = next < digests.size() ? DigestColumns(digests[next]) : std::string();
    ++next;
    out.Line(count == 0 ? line + columns : line + columns + "  [damaged: " + std::to_string(count) + (count == 1 ? " sector]" : " sectors]"));
  };
  image.ListTree(image.Root.get());
  return ExitOk;
}

namespace {
// The grid of the states, as text or JSON.
void PrintGrid(const TCliOutput& out, const SectorStates& states, const TGridGeometry& geometry, bool json) {
  if (json) {
    TCliOutput::Utf8(GridJson(states, geometry).dump(2));
  } else {
    for (const std::string& line : GridLines(states, geometry)) out.Line(line);
  }
}

// The grid of an archive image: of the map beside it when there is one, else of the states it
// recorded. False when the file is no archive image, with nothing printed unless one could not be read.
bool MapOfArchive(TFloppyImg& image, const TCliOutput& out, const TRescueOptions& options, int& status) {
  const int loaded = image.LoadImage(options.map);
  const int64_t bytes = HandleSize(image.ImageHandle);
  image.CloseImage();
  if (loaded != LoadedArchiveImage) {
    if (image.ArchiveError.empty()) return false;
    TCliOutput::Error(options.map, image.ArchiveError);
    status = ExitFailed;
    return true;
  }
  const uint32_t sectors = static_cast<uint32_t>(bytes > 0 ? bytes / SectorBytes : 0);
  SectorStates states = image.ArchiveStates;
  std::string error;
  if (const std::string beside = MapPathFor(options.map); PathExists(beside) && !ReadImageMap(beside, sectors, states, error)) {
    TCliOutput::Error(error);
    status = ExitFailed;
    return true;
  }
  const bool haveBoot = BootSectorSound(states) && image.Boot.BytesPerSector == SectorBytes;
  PrintGrid(out, states, GridGeometry(static_cast<uint32_t>(states.size()), haveBoot ? &image.Boot : nullptr), options.json);
  status = ExitOk;
  return true;
}
}  // namespace

int CommandMap(TFloppyImg& session, const TCliOutput& out, const TRescueOptions& options) {
  if (int status = ExitOk; options.image.empty() && MapOfArchive(session, out, options, status)) return status;
  // The image the map describes gives the disk's size and, when its boot sector was read good,
  // the tracks. One found beside the map by its name is passed over when it is not the map's.
  const std::string suffix = ".map";
  const bool named = !options.image.empty();
  std::string image = options.image;
  if (!named && options.map.size() > suffix.size() && options.map.ends_with(suffix))
    image = options.map.substr(0, options.map.size() - suffix.size());
  const int64_t bytes = image.empty() ? -1 : FileSizeAt(image);
  if (named && (bytes <= 0 || bytes % SectorBytes != 0 || bytes / SectorBytes > MaxMapSectors)) {
    TCliOutput::Error(image, bytes < 0 ? "no such image" : "not an image of whole sectors");
    return ExitFailed;
  }
  const bool sized = bytes > 0 && bytes % SectorBytes == 0 && bytes / SectorBytes <= MaxMapSectors;
  SectorStates states;
  std::string error;
  bool read = sized && ReadMapfile(options.map, static_cast<uint32_t>(bytes / SectorBytes), states, error);
  if (!read && !named) read = ReadMapfile(options.map, 0, states, error);
  if (!read) {
    TCliOutput::Error(error);
    return ExitFailed;
  }
  TBootParams boot{};
  const bool haveBoot = !image.empty() && GoodBootParams(image, states, boot);
  PrintGrid(out, states, GridGeometry(static_cast<uint32_t>(states.size()), haveBoot ? &boot : nullptr), options.json);
  return ExitOk;
}

}  // namespace dravik
