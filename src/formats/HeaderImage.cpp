// Header-prefixed images: the text-headed image ("MSD Image Version 1 ", 1,280-byte header) and
// the type-byte image ("IM", one track of header). Recognition against the embedded boot sector
// and conversion into a raw sector dump padded to the disk's full size.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "fat/DirEntry.h"
#include "session/FloppyImg.h"

namespace dravik {

namespace {
namespace TextHeader {
constexpr char Signature[] = "MSD Image Version 1 ";
constexpr size_t SignatureBytes = sizeof Signature - 1;
constexpr uint64_t TrackCount = 67;   // tracks x heads
constexpr uint64_t SectorCount = 77;  // sectors per track x heads
constexpr int32_t Length = 1280;
}  // namespace TextHeader

namespace TypeHeader {
constexpr uint8_t First = 0x49;   // 'I'
constexpr uint8_t Second = 0x4D;  // 'M'
constexpr uint64_t Type = 10;
struct TGeometry {
  uint8_t lastTrack;
  uint8_t sectors;
};
constexpr TGeometry Geometries[] = {{39, 9}, {79, 15}, {79, 9}, {79, 18}};  // types 1 to 4
}  // namespace TypeHeader

// The size as a signed 32-bit value, as the positions of these formats are: -1 when larger.
int64_t Size32(THandle image) {
  const int64_t size = HandleSize(image);
  return size > std::numeric_limits<int32_t>::max() ? -1 : size;
}
}  // namespace

bool TFloppyImg::IsHeaderImage(THandle Image) {
  char signature[TextHeader::SignatureBytes];
  const bool textHeaded = ReadAt(Image, 0, signature, sizeof signature) == sizeof signature &&
                          std::memcmp(signature, TextHeader::Signature, sizeof signature) == 0;
  if (textHeaded) {
    DataOffset = TextHeader::Length;
    if (ReadAt(Image, TextHeader::Length + BootParamsOffset, &Boot, sizeof Boot) < sizeof Boot || Boot.Heads == 0)
      return false;
    uint8_t count[2];
    if (ReadAt(Image, TextHeader::TrackCount, count, 2) < 2) return false;
    ImageLastTrack = static_cast<uint8_t>(LoadLe16(count) / Boot.Heads - 1);
    if (ReadAt(Image, TextHeader::SectorCount, count, 2) < 2) return false;
    ImageSectors = static_cast<uint8_t>(LoadLe16(count) / Boot.Heads);
    if (ImageSectors == 0) return false;
  } else {
    const int64_t size = Size32(Image);
    if (size < 0 || size % SectorBytes != 0) return false;
    uint8_t header[TypeHeader::Type + 1];
    if (ReadAt(Image, 0, header, sizeof header) < sizeof header) return false;
    if (header[0] != TypeHeader::First || header[1] != TypeHeader::Second) return false;
    const uint8_t type = header[TypeHeader::Type];
    if (type < 1 || type > std::size(TypeHeader::Geometries)) return false;
    ImageLastTrack = TypeHeader::Geometries[type - 1].lastTrack;
    ImageSectors = TypeHeader::Geometries[type - 1].sectors;
    DataOffset = static_cast<int32_t>(ImageSectors * SectorBytes);
    if (ReadAt(Image, static_cast<uint64_t>(DataOffset) + BootParamsOffset, &Boot, sizeof Boot) < sizeof Boot)
      return false;
  }
  return Boot.BytesPerSector == SectorBytes && ImageSectors == Boot.SectorsPerTrack &&
         (ImageLastTrack + 1u) * Boot.Heads * Boot.SectorsPerTrack == Boot.TotalSectors;
}

bool TFloppyImg::ConvertHeaderImage(THandle Source, THandle Dest) {
  const int64_t size = Size32(Source);
  if (size <= 0) return false;
  const uint32_t spt = Boot.SectorsPerTrack;
  if (spt == 0) return false;  // recognition never lets this through; guards the divisions below
  // 32 bits: a sector count above 127 must not wrap the track length.
  const size_t trackBytes = spt * SectorBytes;
  const int64_t sectors = (size - DataOffset) / static_cast<int64_t>(SectorBytes);
  const int64_t wholeTracks = sectors > 0 ? sectors / spt : 0;
  const int64_t restSectors = sectors > 0 ? sectors % spt : 0;
  // Every byte is read into before it is written out, but for the rest of a last track.
  const auto track = std::make_unique_for_overwrite<uint8_t[]>(trackBytes);

  uint64_t out = 0;
  // A write that falls short (a full disk) ends the conversion and says why in ConvertError.
  auto put = [this, Dest, &out](const uint8_t* bytes, uint64_t length) {
    errno = 0;
    const uint64_t done = bytes != nullptr ? WriteAt(Dest, out, bytes, length) : WriteZerosAt(Dest, out, length);
    out += length;
    if (done == length) return true;
    ConvertError = errno != 0 ? errno : EIO;
    return false;
  };
  for (int64_t k = 0; k < wholeTracks; ++k) {
    const uint64_t in = static_cast<uint64_t>(DataOffset) + static_cast<uint64_t>(k) * trackBytes;
    if (ReadAt(Source, in, track.get(), trackBytes) < trackBytes) return false;
    if (!put(track.get(), trackBytes)) return false;
  }
  if (restSectors > 0) {
    const size_t restBytes = static_cast<size_t>(restSectors) * SectorBytes;
    const uint64_t in = static_cast<uint64_t>(DataOffset) + static_cast<uint64_t>(wholeTracks) * trackBytes;
    if (ReadAt(Source, in, track.get(), restBytes) < restBytes) return false;
    std::memset(track.get() + restBytes, 0, trackBytes - restBytes);
    if (!put(track.get(), trackBytes)) return false;
  }
  const int64_t zeroTracks = (static_cast<int64_t>(Boot.TotalSectors) - sectors) / spt;
  if (zeroTracks > 0 && !put(nullptr, static_cast<uint64_t>(zeroTracks) * trackBytes)) return false;
  return true;
}

bool TFloppyImg::HeaderImageWouldBeRaw(THandle Image) const {
  const int64_t size = Size32(Image);
  const int64_t spt = Boot.SectorsPerTrack;
  if (size <= 0 || spt == 0) return false;
  // The same counts as the conversion: its own sectors in whole tracks, then the zero tracks.
  const int64_t sectors = (size - DataOffset) / static_cast<int64_t>(SectorBytes);
  // Without a sector of its own the result starts with zeros, which no raw check takes.
  if (sectors <= 0) return false;
  const int64_t ownTracks = (sectors + spt - 1) / spt;
  const int64_t zeroTracks = std::max<int64_t>(0, (static_cast<int64_t>(Boot.TotalSectors) - sectors) / spt);
  // The result's boot sector is the one recognition has read.
  return RawImageSizeFits(Boot, (ownTracks + zeroTracks) * spt * static_cast<int64_t>(SectorBytes));
}

}  // namespace dravik
