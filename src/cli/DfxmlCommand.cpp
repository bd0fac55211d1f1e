// dravik-cli dfxml: the DFXML document of an image, with the damage its map finds, on standard
// output or into a new file.
#include "cli/DfxmlCommand.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "catalog/ContentDigests.h"
#include "catalog/Dfxml.h"
#include "catalog/DfxmlTree.h"
#include "cli/CliOutput.h"
#include "fat/FatChain.h"
#include "cli/ImageLoad.h"
#include "platform/FileReplace.h"
#include "platform/GbkText.h"
#include "platform/PathInfo.h"
#include "platform/SameFile.h"
#include "rescue/DamageReport.h"
#include "rescue/DamageVolume.h"
#include "rescue/Mapfile.h"

namespace dravik {

namespace {
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;

// Boot-sector text fields are fixed-width. The text is cut at the first NUL and converted from
// GBK, so "AB\0\0..." gives "AB", while space padding is kept.
std::string FieldText(const char* field, size_t size) {
  const std::string_view text(field, size);
  return GbkToUtf8(text.substr(0, text.find('\0')));
}

// Writes the document as a new file put in the place of output; empty on success, else the error line.
std::string WriteDocument(const std::string& output, const std::string& xml) {
  // The document goes into a new file created beside output, so output is left untouched unless
  // ReplaceWithNew succeeds.
  std::string tempPath;
  int error = 0;
  THandle file = CreateBeside(output, tempPath, error, TNewFileAccess::Usual);
  if (file <= 0) return output + ": cannot create: " + std::strerror(error);
  if (WriteAt(file, 0, xml.data(), xml.size()) != xml.size()) {
    // A short write may leave errno at 0, and EIO then gives the message a real reason.
    error = errno != 0 ? errno : EIO;
    DiscardNew(file, tempPath);
    return output + ": cannot write: " + std::strerror(error);
  }
  if (!ReplaceWithNew(file, tempPath, output, error)) return output + ": cannot put in place: " + std::strerror(error);
  return {};
}

// The sectors not good of each file and folder by the map; false, with the error printed, when
// the map cannot be read.
bool FindDamaged(TFloppyImg& image, const std::string& mapPath, std::unordered_map<const TDirTreeNode*, uint32_t>& damaged) {
  // Whole sectors only: integer division drops a partial last sector. A size of 0 or more sectors
  // than fit in 32 bits fails before the map is read, and error then stays empty, so the generic
  // message is printed.
  const int64_t bytes = HandleSize(image.ImageHandle);
  const uint64_t sectors = bytes > 0 ? static_cast<uint64_t>(bytes) / SectorBytes : 0;
  SectorStates states;
  std::string error;
  if (sectors == 0 || sectors > UINT32_MAX || !ReadMapfile(mapPath, static_cast<uint32_t>(sectors), states, error)) {
    TCliOutput::Error(error.empty() ? mapPath + ": cannot describe this image" : error);
    return false;
  }
  const TDamageReport report = FindDamageOnVolume(image, states);
  for (const TDamageGroup& group : report.Groups)
    if (group.Node != nullptr) damaged[group.Node] += group.Sectors();
  return true;
}
}  // namespace

int CommandDfxml(TFloppyImg& image, const std::string& path, const std::string& mapPath, const std::string& output,
                 bool ownElements) {
  if (LoadForReading(image, path) == LoadNothing) return ExitFailed;
  // Closes the image handle on every return after a successful load.
  struct TCloser {
    TFloppyImg& image;
    ~TCloser() {
      CloseHandle(image.ImageHandle);
      image.ImageHandle = NoHandle;
    }
  } closer{image};
  // Writing the document over the image would replace the file being described. The output is
  // checked both against the open handle and against the loaded file's identity.
  if (!output.empty() && (IsSameFile(image.ImageHandle, output) || image.LoadedFile.Matches(FileIdOf(output)))) {
    TCliOutput::Error(output, "is the image being described; choose another name");
    return ExitFailed;
  }
  // Without an explicit map, a map file found at MapPathFor(path) is used.
  std::string map = mapPath.empty() && PathExists(MapPathFor(path)) ? MapPathFor(path) : mapPath;
  if (!ownElements && !mapPath.empty())
    TCliOutput::Error(mapPath + ": its damage is written with --extended only (DFXML has no element for it)");
  // Without --extended the map is dropped, but only an explicitly given map earns the warning
  // above.
  if (!ownElements) map.clear();
  std::unordered_map<const TDirTreeNode*, uint32_t> damaged;
  if (!map.empty() && !FindDamaged(image, map, damaged)) return ExitFailed;

  TDfxmlSource source;
  source.ImageName = path;
  // A negative size from HandleSize is recorded as 0.
  source.ImageSize = static_cast<uint64_t>(std::max<int64_t>(HandleSize(image.ImageHandle), 0));
  source.DigestKinds = AllDigestKinds();
  source.MapName = map;
  if (!WholeFileDigests(image.ImageHandle, source.DigestKinds, source.Digests)) {
    TCliOutput::Error(path, "cannot be read to its end for its digests");
    return ExitFailed;
  }
  TDfxmlVolume volume;
  volume.Boot = image.Boot;
  const TVolumeLayout layout = LayoutOf(image);
  volume.ClusterBytes = layout.ClusterBytes;
  // Guards against a zero cluster size and a data area that starts at or past the volume's end.
  // For example, 1536 bytes after the data offset with 512-byte clusters gives 3 clusters.
  if (layout.ClusterBytes > 0 && layout.VolumeBytes > layout.DataOffset)
    volume.ClusterCount = (layout.VolumeBytes - layout.DataOffset) / layout.ClusterBytes;
  volume.Label = FieldText(image.Boot.VolumeLabel, sizeof image.Boot.VolumeLabel);
  volume.FileSystemType = FieldText(image.Boot.FileSystemType, sizeof image.Boot.FileSystemType);
  // The damage map is passed only when one was read; null leaves the files without damage counts.
  std::vector<TDfxmlFile> files =
      LiveFileObjects(image, image.ImageHandle, AllDigestKinds(), map.empty() ? nullptr : &damaged);
  // The deleted entries after the live ones, from the bytes that the volume's clusters can reach.
  const std::vector<uint8_t> bytes = VolumeReachBytes(image);
  const TDeletedTree deleted = FindDeletedEntries(image, bytes.data(), bytes.size());
  // Deleted entries are appended after the live files.
  AppendUnallocated(files, DeletedFileObjects(deleted, bytes.data(), bytes.size(), AllDigestKinds()));
  const std::string xml = DfxmlDocument(DRAVIK_VERSION, source, volume, files, ownElements);
  // With no output name, the document goes to standard output unchanged.
  if (output.empty()) {
    TCliOutput::Utf8(xml);
    return ExitOk;
  }
  if (std::string failure = WriteDocument(output, xml); !failure.empty()) {
    TCliOutput::Error(failure);
    return ExitFailed;
  }
  return ExitOk;
}

}  // namespace dravik
