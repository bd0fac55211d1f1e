// The Teledisk (.TD0) reader: header and comment block, track and sector records in the plain or
// the advanced (LZHUF) form, the three encodings of sector data, and the sectors placed by number.
#include "formats/ArchiveImage.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "formats/LzhufStream.h"

namespace dravik {

namespace {

// The 12-byte header, never compressed.
constexpr size_t HeaderSize = 12;
constexpr size_t SequenceAt = 2;
constexpr size_t VersionAt = 4;
constexpr size_t SteppingAt = 7;
constexpr size_t HeaderCrcAt = 10;
constexpr uint8_t CommentFollows = 0x80;  // in the stepping byte
constexpr uint8_t FirstLzhufVersion = 20;  // versions are ten times the number: 21 is 2.1

// The comment block: check value, text length, then year - 1900, month from 0, day, hour, minute, second.
constexpr size_t CommentHeaderSize = 10;
constexpr size_t CommentCheckedFrom = 2;  // the check value covers what follows it

// Track record: sectors, cylinder, head (bit 7: FM), low byte of the check value of those three.
constexpr size_t TrackHeaderSize = 4;
constexpr uint8_t EndOfImage = 0xFF;
constexpr uint8_t HeadMask = 0x7F;
constexpr size_t TrackRecordLimit = 1024;  // far above the 2 x 255 tracks a disk can have

// Sector record: cylinder, head, number, size code, flags, low byte of a check value.
constexpr size_t SectorHeaderSize = 6;
constexpr uint8_t FlagDuplicate = 0x01;
constexpr uint8_t FlagCrcError = 0x02;
constexpr uint8_t FlagDeletedData = 0x04;
constexpr uint8_t FlagSkipped = 0x10;   // not allocated by DOS, so not read
constexpr uint8_t FlagIdNoData = 0x20;
constexpr uint8_t FlagDataNoId = 0x40;  // an invented header: no sector of the disk has this number
constexpr uint8_t LargestSizeCodeWithData = 7;
constexpr uint8_t PcSizeCode = 2;
constexpr size_t SectorBytes = 512;
constexpr size_t SectorLimit = ArchiveDumpLimit / SectorBytes;

// Data block: 16-bit length, then the method byte and what it takes.
constexpr uint8_t MethodRaw = 0;
constexpr uint8_t MethodPattern = 1;
constexpr uint8_t MethodRunLength = 2;

uint16_t Crc16(const uint8_t* data, size_t size, uint16_t crc = 0) {
  for (size_t i = 0; i < size; ++i) {
    crc = static_cast<uint16_t>(crc ^ data[i] << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0xA097 : crc << 1);
  }
  return crc;
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFFu);
  return text;
}

// The bytes after the header: the file's own, or those the advanced stream decodes to.
class TRecordSource {
 public:
  TRecordSource(const uint8_t* data, size_t size, bool advanced, size_t limit) : data_(data), size_(size), limit_(limit) {
    if (advanced) lzhuf_ = std::make_unique<TLzhufStream>(data, size, limit);
  }
  bool Take(uint8_t* out, size_t count) {
    if (lzhuf_) return lzhuf_->Read(out, count) == count;
    if (size_ - next_ < count) return false;
    std::copy_n(data_ + next_, count, out);
    next_ += count;
    return true;
  }
  // Why a Take failed, for the message.
  std::string ShortBy() const {
    if (lzhuf_ && lzhuf_->LimitReached())
      return "the compressed data decodes to more than " + std::to_string(limit_) + " bytes";
    return lzhuf_ ? "the compressed data ends" : "the file ends";
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t limit_;
  size_t next_ = 0;
  std::unique_ptr<TLzhufStream> lzhuf_;
};

// One expanded data block into out (size bytes); false with the reason when it does not make
// exactly that many bytes.
bool ExpandData(const uint8_t* block, size_t length, uint8_t* out, size_t size, bool& encoded, std::string& why) {
  if (length == 0) {
    why = "its data block is empty";
    return false;
  }
  const uint8_t method = block[0];
  encoded = method != MethodRaw;
  if (method == MethodRaw) {
    if (length - 1 != size) {
      why = "its raw data holds " + std::to_string(length - 1) + " bytes, not " + std::to_string(size);
      return false;
    }
    std::copy_n(block + 1, size, out);
    return true;
  }
  if (method == MethodPattern) {
    if (length != 5 || Le16(block + 1) * size_t{2} != size) {
      why = "its repeated pattern does not make " + std::to_string(size) + " bytes";
      return false;
    }
    for (size_t i = 0; i < size; i += 2) {
      out[i] = block[3];
      out[i + 1] = block[4];
    }
    return true;
  }
  if (method != MethodRunLength) {
    why = "its data has the unknown encoding " + std::to_string(method);
    return false;
  }
  size_t filled = 0;
  for (size_t at = 1; at < length;) {  // every fragment moves on by two bytes at least
    if (length - at < 2) {
      why = "its run-length data ends inside a fragment";
      return false;
    }
    const size_t blockBytes = size_t{2} * block[at];
    const size_t count = block[at + 1];
    const size_t stored = blockBytes == 0 ? count : blockBytes;
    const size_t made = blockBytes == 0 ? count : blockBytes * count;
    if (length - at - 2 < stored) {
      why = "its run-length data ends inside a fragment";
      return false;
    }
    if (size - filled < made) {
      why = "its run-length data makes more than " + std::to_string(size) + " bytes";
      return false;
    }
    const uint8_t* from = block + at + 2;
    if (blockBytes == 0) {
      std::copy_n(from, count, out + filled);
      filled += count;
    } else {
      for (size_t n = 0; n < count; ++n, filled += blockBytes) std::copy_n(from, blockBytes, out + filled);
    }
    at += 2 + stored;
  }
  if (filled != size) {
    why = "its run-length data makes " + std::to_string(filled) + " bytes, not " + std::to_string(size);
    return false;
  }
  return true;
}

// A sector as the file gives it, at its place on the disk.
struct TPlacedSector {
  uint8_t cylinder;
  uint8_t head;
  uint8_t number;
  SectorState state;
  size_t data;  // index of its bytes in the pool, or NoData
};
constexpr size_t NoData = static_cast<size_t>(-1);

std::string FormatDate(const uint8_t* d) {
  // year - 1900, month from 0, day, hour, minute, second
  if (d[1] > 11 || d[2] < 1 || d[2] > 31 || d[3] > 23 || d[4] > 59 || d[5] > 59) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", 1900u + d[0], d[1] + 1u, unsigned{d[2]},
                unsigned{d[3]}, unsigned{d[4]}, unsigned{d[5]});
  return text;
}

// The comment's lines, stored with a NUL after each, as lines of text; the empty lines and
// blanks that Teledisk leaves at the end are dropped.
std::string CommentText(const uint8_t* text, size_t length) {
  std::string lines(reinterpret_cast<const char*>(text), length);
  std::replace(lines.begin(), lines.end(), '\0', '\n');
  while (!lines.empty() && (lines.back() == '\n' || lines.back() == ' ' || lines.back() == '\r')) lines.pop_back();
  return lines;
}

}  // namespace

bool LooksLikeTd0(const uint8_t* data, size_t size) {
  if (size < HeaderSize) return false;
  const bool signature = (data[0] == 'T' && data[1] == 'D') || (data[0] == 't' && data[1] == 'd');
  return signature && Crc16(data, HeaderCrcAt) == Le16(data + HeaderCrcAt);
}

bool ReadTd0Image(const uint8_t* data, size_t size, TArchiveDump& dump, std::string& error) {
  return ReadTd0ImageWithin(data, size, dump, error, ArchiveFileLimit);
}

bool ReadTd0ImageWithin(const uint8_t* data, size_t size, TArchiveDump& dump, std::string& error, size_t recordLimit) {
  if (size > ArchiveFileLimit) {
    error = "the file is larger than " + std::to_string(ArchiveFileLimit) + " bytes, more than any Teledisk image of a floppy";
    return false;
  }
  if (size < HeaderSize) {
    error = "the file is shorter than a Teledisk header (12 bytes)";
    return false;
  }
  const bool advanced = data[0] == 't' && data[1] == 'd';
  if (!advanced && !(data[0] == 'T' && data[1] == 'D')) {
    error = "the file does not begin with the Teledisk signature \"TD\" or \"td\"";
    return false;
  }
  const uint16_t headerCrc = Crc16(data, HeaderCrcAt);
  if (headerCrc != Le16(data + HeaderCrcAt)) {
    error = "the Teledisk header's check value is " + Hex4(Le16(data + HeaderCrcAt)) + ", its bytes give " + Hex4(headerCrc);
    return false;
  }
  if (data[SequenceAt] != 0) {
    error = "the file is volume " + std::to_string(data[SequenceAt] + 1) +
            " of a Teledisk set: only a set's first file, holding the whole disk, is read";
    return false;
  }
  const uint8_t version = data[VersionAt];
  if (advanced && version < FirstLzhufVersion) {
    error = "Teledisk 1.x advanced compression (LZW) is not supported";
    return false;
  }

  dump = TArchiveDump{};
  TArchiveFacts& facts = dump.Facts;
  facts.Format = TArchiveFormat::Td0;
  facts.Version = std::to_string(version / 10) + "." + std::to_string(version % 10);
  facts.Compression = advanced ? "advanced (LZHUF)" : "none";
  // The heads come from the tracks themselves, not from the header's count of sides.

  TRecordSource source(data + HeaderSize, size - HeaderSize, advanced, recordLimit);
  if (data[SteppingAt] & CommentFollows) {
    uint8_t header[CommentHeaderSize];
    if (!source.Take(header, sizeof header)) {
      error = source.ShortBy() + " inside the comment block's header";
      return false;
    }
    const size_t length = Le16(header + 2);
    std::vector<uint8_t> text(length);
    if (!source.Take(text.data(), length)) {
      error = source.ShortBy() + " inside the comment, which says it is " + std::to_string(length) + " bytes long";
      return false;
    }
    const uint16_t crc = Crc16(text.data(), length, Crc16(header + CommentCheckedFrom, CommentHeaderSize - CommentCheckedFrom));
    if (crc != Le16(header)) {
      error = "the comment block's check value is " + Hex4(Le16(header)) + ", its bytes give " + Hex4(crc);
      return false;
    }
    facts.Date = FormatDate(header + 4);
    facts.Comment = CommentText(text.data(), std::min(length, ArchiveCommentLimit));
  }

  std::vector<TPlacedSector> placed;
  std::map<uint32_t, size_t> byPlace;
  std::vector<uint8_t> pool;
  std::vector<uint8_t> block;
  std::vector<uint8_t> scratch;  // grown to the largest sector met, at most 128 << LargestSizeCodeWithData
  bool encoded = false;
  for (size_t track = 0;; ++track) {
    uint8_t th[TrackHeaderSize];
    if (!source.Take(th, 1)) {
      error = source.ShortBy() + " before the end-of-image mark (after " + std::to_string(track) + " tracks)";
      return false;
    }
    if (th[0] == EndOfImage) break;
    if (track == TrackRecordLimit) {
      error = "the file holds more than " + std::to_string(TrackRecordLimit) + " tracks";
      return false;
    }
    const std::string at = "track " + std::to_string(track);
    if (!source.Take(th + 1, TrackHeaderSize - 1)) {
      error = source.ShortBy() + " inside the header of " + at;
      return false;
    }
    const uint8_t cylinder = th[1];
    const uint8_t head = th[2] & HeadMask;
    const std::string where = at + " (cylinder " + std::to_string(cylinder) + ", head " + std::to_string(head) + "): ";
    if ((Crc16(th, 3) & 0xFF) != th[3]) {
      error = where + "the track header's check value does not match";
      return false;
    }
    if (head > 1) {
      error = where + "a floppy has heads 0 and 1 only";
      return false;
    }
    for (unsigned s = 0; s < th[0]; ++s) {
      uint8_t sh[SectorHeaderSize];
      if (!source.Take(sh, sizeof sh)) {
        error = where + source.ShortBy() + " inside the header of its sector record " + std::to_string(s + 1) + " of " +
                std::to_string(th[0]);
        return false;
      }
      const uint8_t number = sh[2], sizeCode = sh[3], flags = sh[4];
      const std::string sector = "sector " + std::to_string(number);
      const bool invented = flags & FlagDataNoId;
      const bool hasData = !(flags & (FlagSkipped | FlagIdNoData)) && sizeCode <= LargestSizeCodeWithData;
      if (!invented && sizeCode != PcSizeCode) {
        error = where + sector + " has size code " + std::to_string(sizeCode) +
                (sizeCode <= LargestSizeCodeWithData ? " (" + std::to_string(128u << sizeCode) + " bytes)" : std::string()) +
                ", not 512 bytes";
        return false;
      }
      if (!invented && number == 0) {
        error = where + "sector 0: sectors are numbered from 1";
        return false;
      }
      bool sound = true;
      if (hasData) {
        uint8_t lengthBytes[2];
        if (!source.Take(lengthBytes, 2)) {
          error = where + source.ShortBy() + " inside " + sector + "'s data";
          return false;
        }
        block.resize(Le16(lengthBytes));
        if (!source.Take(block.data(), block.size())) {
          error = where + source.ShortBy() + " inside " + sector + "'s data";
          return false;
        }
        const size_t bytes = size_t{128} << sizeCode;
        if (scratch.size() < bytes) scratch.resize(bytes);
        bool blockEncoded = false;
        std::string why;
        if (!ExpandData(block.data(), block.size(), scratch.data(), bytes, blockEncoded, why)) {
          error = where + sector + ": " + why;
          return false;
        }
        encoded = encoded || blockEncoded;
        // Readers differ on whether the check covers the header too: either is taken.
        const uint16_t dataCrc = Crc16(scratch.data(), bytes);
        sound = (dataCrc & 0xFF) == sh[5] || (Crc16(scratch.data(), bytes, Crc16(sh, 5)) & 0xFF) == sh[5];
      }
      if (invented) continue;
      const uint32_t key = uint32_t{cylinder} << 16 | uint32_t{head} << 8 | number;
      if (byPlace.count(key) != 0) {
        if (flags & FlagDuplicate) continue;
        error = where + sector + " is recorded twice without the duplicate mark";
        return false;
      }
      if (placed.size() == SectorLimit) {
        error = "the file holds more than " + std::to_string(SectorLimit) + " sectors, more than the largest PC floppy";
        return false;
      }
      TPlacedSector entry{cylinder, head, number, SectorState::NotTried, NoData};
      if (hasData) {
        // A data error recorded, or bytes the file itself garbled: not the disk's good data.
        entry.state = (flags & FlagCrcError) || !sound ? SectorState::Bad : SectorState::Good;
        entry.data = pool.size();
        pool.insert(pool.end(), scratch.begin(), scratch.begin() + SectorBytes);
        if (flags & FlagDeletedData) ++facts.DeletedSectors;
      }
      byPlace.emplace(key, placed.size());
      placed.push_back(entry);
    }
  }
  if (!advanced && encoded) facts.Compression = "run-length";
  if (placed.empty()) {
    error = "the file holds no sectors";
    return false;
  }

  uint32_t cylinders = 0, heads = 0, perTrack = 0;
  for (const TPlacedSector& s : placed) {
    cylinders = std::max<uint32_t>(cylinders, s.cylinder + 1u);
    heads = std::max<uint32_t>(heads, s.head + 1u);
    perTrack = std::max<uint32_t>(perTrack, s.number);
  }
  // A file may leave out the last cylinders (Teledisk skips what DOS does not use): the smallest PC
  // format that holds all it has, the rest not tried.
  std::optional<uint32_t> formatCylinders;
  for (uint32_t c = cylinders; c <= 256 && !formatCylinders; ++c)
    if (IsPcFloppyGeometry(c, heads, perTrack)) formatCylinders = c;
  if (!formatCylinders) {
    error = "its geometry " + std::to_string(cylinders) + " x " + std::to_string(heads) + " x " + std::to_string(perTrack) +
            " (cylinders x heads x sectors a track) is no PC floppy format";
    return false;
  }
  facts.Cylinders = *formatCylinders;
  facts.Heads = heads;
  facts.SectorsPerTrack = perTrack;
  const size_t sectors = size_t{facts.Cylinders} * heads * perTrack;
  dump.Raw.assign(sectors * SectorBytes, 0);
  dump.States.assign(sectors, SectorState::NotTried);
  for (const TPlacedSector& s : placed) {
    const size_t lba = (size_t{s.cylinder} * heads + s.head) * perTrack + (s.number - 1u);
    dump.States[lba] = s.state;
    if (s.data != NoData) std::copy_n(pool.begin() + static_cast<std::ptrdiff_t>(s.data), SectorBytes, dump.Raw.begin() + static_cast<std::ptrdiff_t>(lba * SectorBytes));
  }
  for (SectorState state : dump.States) {
    if (state == SectorState::Bad) ++facts.BadSectors;
    if (state == SectorState::NotTried) ++facts.MissingSectors;
  }
  return true;
}

}  // namespace dravik
