// Saving an image as an ImageDisk file: the sector states it is written with (a map beside the
// image, else the archive's own) and the new file put in place of OUT only once written whole.
#include "cli/ImdSave.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "formats/ArchiveImage.h"
#include "platform/FileReplace.h"
#include "platform/PathInfo.h"
#include "rescue/Mapfile.h"

namespace dravik {

namespace {
std::string NowIso() {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);  // one thread: the shared result is read at once
  char text[32] = "1980-01-01T00:00:00";
  if (local != nullptr) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", local);
  return text;
}

// The file-name part of a path, as the comment names the source.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

bool IsImdName(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& c : end)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return end == ".imd";
}

bool StatesForImd(const TFloppyImg& image, const std::string& path, uint32_t sectors, SectorStates& states,
                  std::string& error) {
  states.clear();
  const std::string mapPath = MapPathFor(path);
  if (PathExists(mapPath)) return ReadMapfile(mapPath, sectors, states, error);
  if (image.ArchiveStates.size() == sectors) states = image.ArchiveStates;
  return true;
}

std::string SaveImdFile(THandle source, const std::string& sourceName, const std::string& shownSource,
                        const TBootParams& boot, const TArchiveFacts& archive, const SectorStates& states,
                        const std::string& out) {
  TArchiveFacts facts;
  const int64_t size = HandleSize(source);
  if (size <= 0 || static_cast<uint64_t>(size) > ArchiveDumpLimit || size % 512 != 0)
    return shownSource + ": not a floppy's sector dump that ImageDisk can hold";
  const uint32_t sectors = static_cast<uint32_t>(size / 512);
  if (archive.Format != TArchiveFormat::None) {
    facts.Cylinders = archive.Cylinders, facts.Heads = archive.Heads, facts.SectorsPerTrack = archive.SectorsPerTrack;
  } else if (boot.SectorsPerTrack != 0 && boot.Heads != 0 && sectors % (boot.SectorsPerTrack * boot.Heads) == 0) {
    facts.Heads = boot.Heads, facts.SectorsPerTrack = boot.SectorsPerTrack;
    facts.Cylinders = sectors / (boot.SectorsPerTrack * boot.Heads);
  }
  std::vector<uint8_t> raw(static_cast<size_t>(size));
  if (ReadAt(source, 0, raw.data(), raw.size()) < raw.size()) return sourceName + ": cannot be read whole";
  facts.Date = NowIso();
  // The source's own comment, when it was an archive, stays below the line that names the writer.
  facts.Comment = "Written by Dravik " DRAVIK_VERSION " from " + BaseName(shownSource) + "\r\n";
  if (!archive.Comment.empty()) facts.Comment += archive.Comment;
  std::vector<uint8_t> file;
  std::string failure;
  if (!WriteImdImage(raw, states, facts, file, failure)) return shownSource + ": " + failure;

  std::string tempPath;
  int error = 0;
  const THandle dest = CreateBeside(out, tempPath, error, TNewFileAccess::Usual);
  if (dest <= 0) return out + ": " + std::strerror(error);
  errno = 0;
  if (WriteAt(dest, 0, file.data(), file.size()) < file.size()) {
    const int writeError = errno != 0 ? errno : EIO;
    DiscardNew(dest, tempPath);
    return out + ": " + std::strerror(writeError);
  }
  if (!ReplaceWithNew(dest, tempPath, out, error)) return out + ": " + std::strerror(error);
  return {};
}

}  // namespace dravik
