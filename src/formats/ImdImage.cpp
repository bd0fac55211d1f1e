// The ImageDisk reader: the header line and comment, then each track's header, sector maps and
// data records, placed by cylinder, head and sector number into a raw dump with one state a sector.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "formats/ArchiveImage.h"
#include "formats/ImdLayout.h"

namespace dravik {

namespace {

using namespace ImdLayout;

// What the first pass learns of one track: where its records begin and which sectors it holds.
struct TImdTrack {
  uint32_t Index = 0;  // in the order of the file
  uint8_t Cylinder = 0;
  uint8_t Head = 0;
  uint8_t Count = 0;
  size_t Numbers = 0;  // offset of the sector numbering map
  size_t Records = 0;  // offset of the first data record
};

std::string TrackName(uint32_t index, uint32_t cylinder, uint32_t head) {
  return "track " + std::to_string(index) + " (cylinder " + std::to_string(cylinder) + ", head " +
         std::to_string(head) + ")";
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// "dd/mm/yyyy hh:mm:ss" as "yyyy-mm-ddThh:mm:ss"; empty when the text is not of that form.
std::string HeaderDate(const std::string& text) {
  static constexpr char Form[] = "dd/mm/yyyy hh:mm:ss";
  const size_t at = text.find_first_not_of(' ');
  if (at == std::string::npos || text.size() - at < sizeof Form - 1) return {};
  const std::string date = text.substr(at, sizeof Form - 1);
  for (size_t i = 0; i < date.size(); ++i) {
    const bool digit = Form[i] == 'd' || Form[i] == 'm' || Form[i] == 'y' || Form[i] == 'h' || Form[i] == 's';
    if (digit ? !IsDigit(static_cast<uint8_t>(date[i])) : date[i] != Form[i]) return {};
  }
  return date.substr(6, 4) + "-" + date.substr(3, 2) + "-" + date.substr(0, 2) + "T" + date.substr(11, 8);
}

// The header line's end (at CR, LF or the comment's end), or size when none is within reach.
size_t HeaderLineEnd(const uint8_t* data, size_t size) {
  const size_t reach = std::min(size, HeaderLineLimit);
  for (size_t i = 0; i < reach; ++i)
    if (data[i] == '\r' || data[i] == '\n' || data[i] == CommentEnd) return i;
  return size;
}

// The header line, the comment and the offset of the first track; false with error when the
// comment never ends or is longer than any archive keeps.
bool ReadHeader(const uint8_t* data, size_t size, TArchiveFacts& facts, size_t& tracks, std::string& error) {
  const size_t lineEnd = HeaderLineEnd(data, size);
  if (lineEnd == size) {
    error = "the header line does not end within " + std::to_string(HeaderLineLimit) + " bytes";
    return false;
  }
  const std::string line(reinterpret_cast<const char*>(data), lineEnd);
  const size_t colon = line.find(':');
  facts.Version = line.substr(SignatureBytes, colon == std::string::npos ? std::string::npos : colon - SignatureBytes);
  if (colon != std::string::npos) facts.Date = HeaderDate(line.substr(colon + 1));
  size_t comment = lineEnd;
  while (comment < size && comment < lineEnd + 2 && (data[comment] == '\r' || data[comment] == '\n')) ++comment;
  const size_t reach = std::min(size, comment + ArchiveCommentLimit + 1);
  const uint8_t* end = std::find(data + comment, data + reach, CommentEnd);
  if (end == data + reach) {
    error = reach == size ? "the comment has no end mark (0x1A)"
                          : "the comment is longer than " + std::to_string(ArchiveCommentLimit) + " bytes";
    return false;
  }
  facts.Comment.assign(reinterpret_cast<const char*>(data + comment), reinterpret_cast<const char*>(end));
  tracks = static_cast<size_t>(end - data) + 1;
  return true;
}

// Walks one track's header and records, checking each count against the file; sets next to the
// offset of the following track.
bool ScanTrack(const uint8_t* data, size_t size, size_t at, TImdTrack& track, size_t& next, std::string& error) {
  if (size - at < TrackHeaderBytes) {
    error = "track " + std::to_string(track.Index) + ": its header is cut short at byte " + std::to_string(at);
    return false;
  }
  const uint8_t mode = data[at + TrackMode];
  const uint8_t head = data[at + TrackHead];
  track.Cylinder = data[at + TrackCylinder];
  track.Head = head & HeadNumber;
  track.Count = data[at + TrackSectors];
  const uint8_t sizeCode = data[at + TrackSizeCode];
  const std::string name = TrackName(track.Index, track.Cylinder, track.Head);
  if (mode > LastMode) {
    error = name + ": recording mode " + std::to_string(mode) + ", not one of 0 to 5";
    return false;
  }
  if ((head & ~(HeadNumber | HasCylinderMap | HasHeadMap)) != 0) {
    error = name + ": head byte 0x" + std::string(1, "0123456789ABCDEF"[head >> 4]) +
            std::string(1, "0123456789ABCDEF"[head & 15]) + " has unknown flags";
    return false;
  }
  if (sizeCode > LastSizeCode) {
    error = name + ": sector size code " + std::to_string(sizeCode) + ", above 6";
    return false;
  }
  if (track.Count > 0 && (128u << sizeCode) != SectorBytes) {
    error = name + ": sector size " + std::to_string(128u << sizeCode) + ", not 512";
    return false;
  }
  const size_t maps = 1u + ((head & HasCylinderMap) ? 1u : 0u) + ((head & HasHeadMap) ? 1u : 0u);
  size_t pos = at + TrackHeaderBytes;
  track.Numbers = pos;
  if (size - pos < maps * track.Count) {
    error = name + ": its sector maps run past the end of the file";
    return false;
  }
  std::array<bool, 256> seen{};
  for (uint32_t s = 0; s < track.Count; ++s) {
    const uint8_t number = data[pos + s];
    if (number == 0) {
      error = name + ": sector number 0; PC sectors are numbered from 1";
      return false;
    }
    if (seen[number]) {
      error = name + ": sector " + std::to_string(number) + " appears twice";
      return false;
    }
    seen[number] = true;
  }
  pos += maps * track.Count;
  track.Records = pos;
  for (uint32_t s = 0; s < track.Count; ++s) {
    const uint32_t number = data[track.Numbers + s];
    if (pos >= size) {
      error = name + ": the record of sector " + std::to_string(number) + " runs past the end of the file";
      return false;
    }
    const uint8_t type = data[pos];
    if (type > LastRecordType) {
      error = name + ": sector " + std::to_string(number) + " has record type " + std::to_string(type) +
              ", not one of 0 to 8";
      return false;
    }
    const size_t bytes = RecordDataBytes(type);
    if (size - pos - 1 < bytes) {
      error = name + ": the record of sector " + std::to_string(number) + " runs past the end of the file";
      return false;
    }
    pos += 1 + bytes;
  }
  next = pos;
  return true;
}

}  // namespace

bool LooksLikeImd(const uint8_t* data, size_t size) {
  if (size < SignatureBytes || std::memcmp(data, Signature, SignatureBytes) != 0) return false;
  const size_t lineEnd = HeaderLineEnd(data, size);
  return lineEnd < size && std::find(data + SignatureBytes, data + lineEnd, ':') != data + lineEnd;
}

bool ReadImdImage(const uint8_t* data, size_t size, TArchiveDump& dump, std::string& error) {
  dump = TArchiveDump{};
  TArchiveFacts& facts = dump.Facts;
  facts.Format = TArchiveFormat::Imd;
  if (!LooksLikeImd(data, size)) {
    error = "not an ImageDisk file (no \"IMD\" header line)";
    return false;
  }
  size_t at = 0;
  if (!ReadHeader(data, size, facts, at, error)) return false;

  // A track may appear once for each cylinder and head, which bounds the walk whatever the file.
  std::vector<TImdTrack> tracks;
  std::array<bool, 256 * 2> present{};
  uint32_t cylinders = 0, heads = 0, sectorsPerTrack = 0;
  size_t highest = 0;  // the track of the highest sector number, which a refusal names
  bool compressed = false;
  while (at < size) {
    TImdTrack track;
    track.Index = static_cast<uint32_t>(tracks.size());
    size_t next = at;
    if (!ScanTrack(data, size, at, track, next, error)) return false;
    bool& here = present[track.Cylinder * 2u + track.Head];
    if (here) {
      error = TrackName(track.Index, track.Cylinder, track.Head) + ": this cylinder and head appear twice";
      return false;
    }
    here = true;
    // An unformatted track (no sectors, as imagers record the cylinders past a disk's end) holds
    // nothing of the disk and does not widen its geometry.
    if (track.Count > 0) {
      cylinders = std::max<uint32_t>(cylinders, track.Cylinder + 1u);
      heads = std::max<uint32_t>(heads, track.Head + 1u);
    }
    uint32_t top = 0;
    for (uint32_t s = 0; s < track.Count; ++s) top = std::max<uint32_t>(top, data[track.Numbers + s]);
    tracks.push_back(track);
    if (top > sectorsPerTrack) sectorsPerTrack = top, highest = tracks.size() - 1;
    at = next;
  }
  if (tracks.empty()) {
    error = "it holds no track";
    return false;
  }
  if (!IsPcFloppyGeometry(cylinders, heads, sectorsPerTrack)) {
    error = std::to_string(cylinders) + " cylinders, " + std::to_string(heads) + " heads and " +
            std::to_string(sectorsPerTrack) + " sectors a track";
    if (sectorsPerTrack > 0) {
      const TImdTrack& track = tracks[highest];
      error += " (" + TrackName(track.Index, track.Cylinder, track.Head) + " numbers a sector " +
               std::to_string(sectorsPerTrack) + ")";
    }
    error += " are the geometry of no PC floppy format";
    return false;
  }
  facts.Cylinders = cylinders;
  facts.Heads = heads;
  facts.SectorsPerTrack = sectorsPerTrack;
  const size_t sectors = static_cast<size_t>(cylinders) * heads * sectorsPerTrack;
  dump.Raw.assign(sectors * SectorBytes, 0);
  dump.States.assign(sectors, SectorState::NotTried);

  for (const TImdTrack& track : tracks) {
    size_t pos = track.Records;
    const size_t first = (static_cast<size_t>(track.Cylinder) * heads + track.Head) * sectorsPerTrack;
    for (uint32_t s = 0; s < track.Count; ++s) {
      const size_t sector = first + data[track.Numbers + s] - 1u;
      const uint8_t type = data[pos];
      const size_t bytes = RecordDataBytes(type);
      uint8_t* out = &dump.Raw[sector * SectorBytes];
      if (type == Unavailable) {
        // stays zeros and not tried
      } else if (bytes == 1) {
        std::memset(out, data[pos + 1], SectorBytes);
        compressed = true;
      } else {
        std::memcpy(out, data + pos + 1, SectorBytes);
      }
      if (type != Unavailable) {
        dump.States[sector] = RecordHasError(type) ? SectorState::Bad : SectorState::Good;
        if (RecordHasError(type)) ++facts.BadSectors;
        if (RecordIsDeleted(type)) ++facts.DeletedSectors;
      }
      pos += 1 + bytes;
    }
  }
  facts.MissingSectors = static_cast<uint32_t>(std::count(dump.States.begin(), dump.States.end(), SectorState::NotTried));
  facts.Compression = compressed ? "filled sectors" : "none";
  return true;
}

}  // namespace dravik
