// Compressed track images: a header with the geometry and a map of stored track sides, then one
// run-length-encoded block per stored side. Recognition and expansion into a raw sector dump.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "fat/DirEntry.h"
#include "session/FloppyImg.h"

namespace dravik {

namespace {
constexpr size_t HeaderBytes = 184;  // read whatever the header kind: the longer of the two
constexpr uint8_t MarkedFirst = 0xFF;
constexpr uint8_t MarkedSecond = 0x18;

namespace MarkedHeader {
constexpr uint16_t LastTrack = 14;
constexpr uint16_t Sectors = 15;
constexpr uint16_t MapStart = 16;
constexpr uint16_t DataStart = 184;
}  // namespace MarkedHeader

namespace PlainHeader {
constexpr uint16_t LastTrack = 0;
constexpr uint16_t Sectors = 1;
constexpr uint16_t MapStart = 2;
constexpr uint16_t DataStart = 166;
}  // namespace PlainHeader

constexpr uint8_t SideAbsent = 0;
constexpr uint8_t SideStored = 1;

// Decodes one block (escape byte first) into track. Bytes beyond the end of the track are
// dropped, and a triple cut short by the end of the block stands for nothing.
void DecodeBlock(const std::vector<uint8_t>& block, std::vector<uint8_t>& track) {
  if (block.empty() || track.empty()) return;
  const uint8_t escape = block[0];
  size_t o = 0;
  const auto room = [&track, &o](size_t wanted) { return std::min(wanted, track.size() - o); };
  for (size_t i = 1; i < block.size();) {
    if (block[i] != escape) {
      // Literal bytes up to the next escape byte, in one piece.
      const auto* next = static_cast<const uint8_t*>(std::memchr(&block[i], escape, block.size() - i));
      const size_t literals = next != nullptr ? static_cast<size_t>(next - &block[i]) : block.size() - i;
      const size_t n = room(literals);
      std::memcpy(track.data() + o, &block[i], n);
      o += n;
      i += literals;
    } else if (i + 2 < block.size()) {
      const size_t n = room(block[i + 2]);
      std::memset(track.data() + o, block[i + 1], n);
      o += n;
      i += 3;
    } else {
      break;
    }
  }
}

// Reads the block whose length stands at `in` into block; false when its length cannot be read.
// A block cut short by the end of the file keeps what arrived (*complete tells).
bool ReadBlock(THandle source, uint64_t in, std::vector<uint8_t>& block, bool* complete) {
  uint8_t length[2];
  if (ReadAt(source, in, length, 2) != 2) return false;
  block.resize(LoadLe16(length));
  const size_t got = ReadAt(source, in + 2, block.data(), block.size());
  *complete = got == block.size();
  block.resize(got);
  return true;
}

}  // namespace

bool TFloppyImg::IsTrackImage(THandle Image) {
  const int64_t size = HandleSize(Image);
  if (size <= 0) return false;
  if (ReadAt(Image, 0, CopyHeader, HeaderBytes) < HeaderBytes) return false;
  const bool marked = CopyHeader[0] == MarkedFirst && CopyHeader[1] == MarkedSecond;
  TrackDataStart = marked ? MarkedHeader::DataStart : PlainHeader::DataStart;
  TrackMapStart = marked ? MarkedHeader::MapStart : PlainHeader::MapStart;
  ImageLastTrack = CopyHeader[marked ? MarkedHeader::LastTrack : PlainHeader::LastTrack];
  ImageSectors = CopyHeader[marked ? MarkedHeader::Sectors : PlainHeader::Sectors];

  uint32_t stored = 0;
  for (uint16_t i = TrackMapStart; i < TrackDataStart; ++i) {
    if (CopyHeader[i] == SideStored)
      ++stored;
    else if (CopyHeader[i] != SideAbsent)
      return false;
  }
  int64_t position = TrackDataStart;
  for (uint32_t block = 0; block < stored; ++block) {
    uint8_t length[2];
    if (ReadAt(Image, static_cast<uint64_t>(position), length, 2) < 2) return false;
    position += LoadLe16(length) + 2;
  }
  return position == size;
}

bool TFloppyImg::ExpandTrackImage(THandle Source, THandle Dest) {
  // Measured in 32 bits: a sector count above 127 must not wrap the track length.
  const size_t trackBytes = static_cast<size_t>(ImageSectors) * SectorBytes;
  std::vector<uint8_t> track(trackBytes);
  std::vector<uint8_t> block;
  bool result = Source > 0 && Dest > 0;
  uint64_t in = TrackDataStart;
  uint64_t out = 0;
  const size_t mapEntries = static_cast<size_t>(TrackDataStart - TrackMapStart);
  for (unsigned t = 0; t <= ImageLastTrack; ++t) {
    for (unsigned h = 0; h < 2; ++h) {
      const size_t entry = 2 * t + h;
      // A side beyond the end of the map is not stored.
      const bool stored = entry < mapEntries && CopyHeader[TrackMapStart + entry] != SideAbsent;
      bool complete = true;
      const bool decoded = stored && ReadBlock(Source, in, block, &complete);
      if (decoded) {
        if (!complete) result = false;
        in += 2 + block.size();
        // A block that decodes short leaves zeros, never the bytes of the side before.
        std::memset(track.data(), 0, track.size());
        DecodeBlock(block, track);
      }
      // Sides not stored are most of a typical image: past the end of Dest they cost no page.
      errno = 0;
      const size_t put = decoded ? WriteAt(Dest, out, track.data(), track.size()) : WriteZerosAt(Dest, out, track.size());
      out += track.size();
      if (put < track.size()) {
        // The disk is full, or the file cannot grow: what follows would not be written either.
        ConvertError = errno != 0 ? errno : EIO;
        return false;
      }
    }
  }
  return result;
}

bool TFloppyImg::TrackImageWouldBeRaw(THandle Image) const {
  const uint64_t trackBytes = static_cast<uint64_t>(ImageSectors) * SectorBytes;
  const uint64_t expandedBytes = (ImageLastTrack + 1u) * 2u * trackBytes;
  // The boot sector is the start of track 0 side 0: zeros unless that side is stored.
  if (trackBytes == 0 || CopyHeader[TrackMapStart] == SideAbsent) return false;
  std::vector<uint8_t> block;
  bool complete = true;
  if (!ReadBlock(Image, TrackDataStart, block, &complete)) return false;
  std::vector<uint8_t> bootSector(SectorBytes, 0);
  DecodeBlock(block, bootSector);
  TBootParams boot{};
  CopyBootParams(boot, bootSector.data());
  return RawImageSizeFits(boot, static_cast<int64_t>(expandedBytes));
}

}  // namespace dravik
