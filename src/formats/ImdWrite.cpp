// The ImageDisk writer: a raw dump and its sector states as an IMD file, a track a cylinder
// and head in order, good sectors as normal or filled records, bad ones as data-error records.
#include <algorithm>
#include <cstring>
#include <string>

#include "formats/ArchiveImage.h"
#include "formats/ImdLayout.h"

namespace dravik {

namespace {

using namespace ImdLayout;

// The header line's date "dd/mm/yyyy hh:mm:ss" from "yyyy-mm-ddThh:mm:ss"; false when the text
// is not of that form.
bool HeaderDate(const std::string& iso, std::string& date) {
  static constexpr char Form[] = "yyyy-mm-ddThh:mm:ss";
  if (iso.size() != sizeof Form - 1) return false;
  for (size_t i = 0; i < iso.size(); ++i) {
    const bool digit = Form[i] == 'y' || Form[i] == 'm' || Form[i] == 'd' || Form[i] == 'h' || Form[i] == 's';
    if (digit ? (iso[i] < '0' || iso[i] > '9') : iso[i] != Form[i]) return false;
  }
  date = iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4) + " " + iso.substr(11, 8);
  return true;
}

// The data rate a PC drive uses for the format: high density (15 sectors a track and more) at
// 500 kbps, double density at 250. The 2.88 MB format's 1 Mbps has no mode of its own in the
// format, so it is recorded as high density, as other tools do.
uint8_t ModeOf(uint32_t sectorsPerTrack) { return sectorsPerTrack >= 15 ? ModeMfm500 : ModeMfm250; }

// Which record a sector's state asks for: its bytes are the disk's, are what could be had of an
// unreadable sector, or are nothing the disk gave. As in a mapfile, a sector filled from the other
// FAT copy stays unreadable on the disk.
enum class TRecordKind { Good, Error, Missing };
TRecordKind KindOf(SectorState state) {
  switch (state) {
    case SectorState::Good:
    case SectorState::Written:
    case SectorState::Verified: return TRecordKind::Good;
    case SectorState::NotTried:
    case SectorState::NotWritten: return TRecordKind::Missing;
    case SectorState::Repaired:
    case SectorState::Bad:
    case SectorState::Failed:
    case SectorState::Mismatch:
    case SectorState::NotTrimmed:
    case SectorState::NotScraped: break;
  }
  return TRecordKind::Error;
}

}  // namespace

bool WriteImdImage(const std::vector<uint8_t>& raw, const SectorStates& states, const TArchiveFacts& facts,
                   std::vector<uint8_t>& file, std::string& error) {
  file.clear();
  const uint32_t cylinders = facts.Cylinders, heads = facts.Heads, spt = facts.SectorsPerTrack;
  if (!IsPcFloppyGeometry(cylinders, heads, spt)) {
    error = std::to_string(cylinders) + " cylinders, " + std::to_string(heads) + " heads and " + std::to_string(spt) +
            " sectors a track are the geometry of no PC floppy format";
    return false;
  }
  const size_t sectors = static_cast<size_t>(cylinders) * heads * spt;
  if (raw.size() != sectors * SectorBytes || (!states.empty() && states.size() != sectors)) {
    error = raw.size() != sectors * SectorBytes
                ? "the image holds " + std::to_string(raw.size()) + " bytes, not the " + std::to_string(sectors) +
                      " sectors of its geometry"
                : "its map describes " + std::to_string(states.size()) + " sectors, not the " +
                      std::to_string(sectors) + " of its geometry";
    return false;
  }
  std::string date;
  if (!HeaderDate(facts.Date, date)) {
    error = "no date of the form yyyy-mm-ddThh:mm:ss for the header line";
    return false;
  }
  const std::string line = std::string(Signature) + "1.18: " + date + "\r\n";
  file.insert(file.end(), line.begin(), line.end());
  // The comment ends at the first end mark: one inside it would end it early for every reader.
  const size_t commentBytes = std::min(facts.Comment.size(), ArchiveCommentLimit);
  for (size_t i = 0; i < commentBytes; ++i)
    if (static_cast<uint8_t>(facts.Comment[i]) != CommentEnd) file.push_back(static_cast<uint8_t>(facts.Comment[i]));
  file.push_back(CommentEnd);
  file.reserve(file.size() + sectors * (SectorBytes + 1) + cylinders * heads * (TrackHeaderBytes + spt));

  for (uint32_t c = 0; c < cylinders; ++c) {
    for (uint32_t h = 0; h < heads; ++h) {
      file.push_back(ModeOf(spt));
      file.push_back(static_cast<uint8_t>(c));
      file.push_back(static_cast<uint8_t>(h));
      file.push_back(static_cast<uint8_t>(spt));
      file.push_back(SizeCode512);
      for (uint32_t s = 1; s <= spt; ++s) file.push_back(static_cast<uint8_t>(s));
      const size_t first = (static_cast<size_t>(c) * heads + h) * spt;
      for (size_t sector = first; sector < first + spt; ++sector) {
        const TRecordKind kind = states.empty() ? TRecordKind::Good : KindOf(states[sector]);
        if (kind == TRecordKind::Missing) {
          file.push_back(Unavailable);
          continue;
        }
        const uint8_t* bytes = &raw[sector * SectorBytes];
        const bool filled = std::all_of(bytes, bytes + SectorBytes, [bytes](uint8_t b) { return b == bytes[0]; });
        file.push_back(RecordType(filled, false, kind == TRecordKind::Error));
        if (filled)
          file.push_back(bytes[0]);
        else
          file.insert(file.end(), bytes, bytes + SectorBytes);
      }
    }
  }
  return true;
}

}  // namespace dravik
