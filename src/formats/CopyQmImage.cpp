// The CopyQM reader: the 133-byte header with its copy of the boot parameters and its checksum,
// the comment, and the run-length body, turned into a raw dump with one state per sector.
#include <algorithm>
#include <cstring>
#include <string>

#include "fat/DirEntry.h"
#include "formats/ArchiveImage.h"
#include "platform/DosStamp.h"

namespace dravik {

namespace {
constexpr size_t HeaderBytes = 133;
constexpr uint8_t Signature[] = {'C', 'Q', 0x14};
constexpr uint32_t SectorBytes = 512;

// Offsets in the header. Bytes 0x03 to 0x1B copy the boot sector's parameters from its
// offset 11 on; the rest is CopyQM's own.
namespace CqmField {
constexpr size_t SectorSize = 0x03;
constexpr size_t TotalSectors = 0x0B;
constexpr size_t SectorsPerTrack = 0x10;
constexpr size_t Heads = 0x12;
constexpr size_t TotalSectorsLarge = 0x18;
constexpr size_t CylindersStored = 0x5A;
constexpr size_t CylindersOnDisk = 0x5B;
constexpr size_t Time = 0x6B;
constexpr size_t Date = 0x6D;
constexpr size_t CommentLength = 0x6F;
}  // namespace CqmField

std::string Text(size_t value) { return std::to_string(value); }

bool HasSignature(const uint8_t* data, size_t size) {
  return size >= HeaderBytes && std::memcmp(data, Signature, sizeof Signature) == 0;
}

// The header's bytes, its checksum byte included, sum to 0 modulo 256 in a sound file.
uint8_t HeaderSum(const uint8_t* data) {
  uint8_t sum = 0;
  for (size_t i = 0; i < HeaderBytes; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  return sum;
}

struct TCqmGeometry {
  uint32_t Cylinders = 0;
  uint32_t Heads = 0;
  uint32_t SectorsPerTrack = 0;
  uint32_t CylindersStored = 0;
  size_t CylinderBytes() const { return static_cast<size_t>(Heads) * SectorsPerTrack * SectorBytes; }
};

// The disk's geometry from the copy of its boot parameters, held to the PC floppy formats.
bool ReadGeometry(const uint8_t* header, TCqmGeometry& geometry, std::string& error) {
  const uint16_t sectorSize = LoadLe16(header + CqmField::SectorSize);
  if (sectorSize != SectorBytes) {
    error = "CopyQM header: sector size " + Text(sectorSize) + ", not 512";
    return false;
  }
  geometry.Heads = LoadLe16(header + CqmField::Heads);
  geometry.SectorsPerTrack = LoadLe16(header + CqmField::SectorsPerTrack);
  if (geometry.Heads == 0 || geometry.SectorsPerTrack == 0) {
    error = "CopyQM header: " + Text(geometry.Heads) + " heads and " + Text(geometry.SectorsPerTrack) +
            " sectors per track";
    return false;
  }
  const uint32_t perCylinder = geometry.Heads * geometry.SectorsPerTrack;
  // As in a boot sector, a total of 0 in the 16-bit field defers to the 32-bit one; a copy that
  // gives neither still has CopyQM's own count of the disk's cylinders.
  uint32_t total = LoadLe16(header + CqmField::TotalSectors);
  if (total == 0) total = LoadLe32(header + CqmField::TotalSectorsLarge);
  if (total == 0) total = header[CqmField::CylindersOnDisk] * perCylinder;
  if (total % perCylinder != 0) {
    error = "CopyQM header: " + Text(total) + " sectors are not whole cylinders of " + Text(geometry.Heads) +
            " heads x " + Text(geometry.SectorsPerTrack) + " sectors";
    return false;
  }
  geometry.Cylinders = total / perCylinder;
  if (!IsPcFloppyGeometry(geometry.Cylinders, geometry.Heads, geometry.SectorsPerTrack)) {
    error = "CopyQM header: " + Text(geometry.Cylinders) + " cylinders x " + Text(geometry.Heads) + " heads x " +
            Text(geometry.SectorsPerTrack) + " sectors is no PC floppy format";
    return false;
  }
  geometry.CylindersStored = header[CqmField::CylindersStored];
  if (geometry.CylindersStored > geometry.Cylinders) {
    error = "CopyQM header: " + Text(geometry.CylindersStored) + " cylinders stored, the disk has " +
            Text(geometry.Cylinders);
    return false;
  }
  return true;
}

// Where a byte of the dump lies on the disk, for messages.
std::string PlaceOf(size_t byte, const TCqmGeometry& geometry) {
  const size_t track = byte / (static_cast<size_t>(geometry.SectorsPerTrack) * SectorBytes);
  return "cylinder " + Text(track / geometry.Heads) + ", head " + Text(track % geometry.Heads);
}

// Runs of the body: a count of 16 bits, little-endian and signed; a positive count is followed by
// that many bytes as they are, a negative one by one byte that stands for -count of itself. The
// runs fill outSize bytes exactly, never past it; a count of 0 stands for nothing. Without out, the
// runs are only checked: a broken file is refused before the disk's memory is taken.
bool DecodeBody(const uint8_t* data, size_t size, size_t at, uint8_t* out, size_t outSize,
                const TCqmGeometry& geometry, std::string& error) {
  size_t filled = 0;
  while (at < size) {
    if (size - at < 2) {
      error = "CopyQM body: the count at offset " + Text(at) + " is cut short by the end of the file";
      return false;
    }
    const int32_t count = static_cast<int16_t>(LoadLe16(data + at));
    const size_t countAt = at;
    at += 2;
    const size_t runBytes = static_cast<size_t>(count < 0 ? -count : count);
    const size_t sourceBytes = count < 0 ? 1 : runBytes;
    if (sourceBytes > size - at) {
      error = "CopyQM body: the run of " + Text(runBytes) + (count < 0 ? " repeated" : " literal") +
              " bytes at offset " + Text(countAt) + " runs past the end of the file (" + Text(size - at) +
              " bytes left)";
      return false;
    }
    if (runBytes > outSize - filled) {
      error = "CopyQM body: the run at offset " + Text(countAt) + " decodes past the " +
              Text(geometry.CylindersStored) + " cylinders stored (to byte " + Text(filled + runBytes) + " of " +
              Text(outSize) + ")";
      return false;
    }
    if (out != nullptr && count < 0)
      std::memset(out + filled, data[at], runBytes);
    else if (out != nullptr)
      std::memcpy(out + filled, data + at, runBytes);
    filled += runBytes;
    at += sourceBytes;
  }
  if (filled < outSize) {
    error = "CopyQM body: the file ends after " + Text(filled) + " bytes of the disk (in " +
            PlaceOf(filled, geometry) + "), the " + Text(geometry.CylindersStored) + " cylinders stored need " +
            Text(outSize);
    return false;
  }
  return true;
}
}  // namespace

bool LooksLikeCqm(const uint8_t* data, size_t size) {
  return HasSignature(data, size) && HeaderSum(data) == 0;
}

bool ReadCqmImage(const uint8_t* data, size_t size, TArchiveDump& dump, std::string& error) {
  if (size > ArchiveFileLimit) {
    error = "CopyQM file of " + Text(size) + " bytes, more than any floppy's image (" + Text(ArchiveFileLimit) + ")";
    return false;
  }
  if (size < HeaderBytes) {
    error = "CopyQM header: the file has " + Text(size) + " bytes, the header 133";
    return false;
  }
  if (!HasSignature(data, size)) {
    error = "CopyQM header: no signature \"CQ\" 0x14 at its start";
    return false;
  }
  if (const uint8_t sum = HeaderSum(data); sum != 0) {
    error = "CopyQM header: its bytes sum to " + Text(sum) + " (modulo 256), not 0";
    return false;
  }
  TCqmGeometry geometry;
  if (!ReadGeometry(data, geometry, error)) return false;

  const size_t commentLength = LoadLe16(data + CqmField::CommentLength);
  if (commentLength > size - HeaderBytes) {
    error = "CopyQM comment: " + Text(commentLength) + " bytes at offset 133 run past the end of the file (" +
            Text(size - HeaderBytes) + " bytes left)";
    return false;
  }

  const size_t diskBytes = geometry.Cylinders * geometry.CylinderBytes();
  const size_t storedBytes = geometry.CylindersStored * geometry.CylinderBytes();
  const size_t bodyAt = HeaderBytes + commentLength;
  if (!DecodeBody(data, size, bodyAt, nullptr, storedBytes, geometry, error)) return false;
  dump.Raw.assign(diskBytes, 0);
  if (!DecodeBody(data, size, bodyAt, dump.Raw.data(), storedBytes, geometry, error)) return false;
  const size_t storedSectors = storedBytes / SectorBytes;
  dump.States.assign(diskBytes / SectorBytes, SectorState::NotTried);
  std::fill_n(dump.States.begin(), storedSectors, SectorState::Good);

  TArchiveFacts& facts = dump.Facts;
  facts = TArchiveFacts{};
  facts.Format = TArchiveFormat::Cqm;
  const uint32_t stamp = static_cast<uint32_t>(LoadLe16(data + CqmField::Date)) << 16 | LoadLe16(data + CqmField::Time);
  facts.Date = DosStampText(stamp);
  facts.Comment.assign(reinterpret_cast<const char*>(data + HeaderBytes), std::min(commentLength, ArchiveCommentLimit));
  facts.Compression = "run-length";
  facts.Cylinders = geometry.Cylinders;
  facts.Heads = geometry.Heads;
  facts.SectorsPerTrack = geometry.SectorsPerTrack;
  facts.MissingSectors = static_cast<uint32_t>(dump.States.size() - storedSectors);
  return true;
}

}  // namespace dravik
