// The on-disk fields of an ImageDisk file, shared by its reader and its writer: the header
// line, the comment's end mark, the track header and the nine types of sector data record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravik::ImdLayout {

constexpr char Signature[] = "IMD ";
constexpr size_t SignatureBytes = sizeof Signature - 1;
// Far longer than "IMD 1.18: dd/mm/yyyy hh:mm:ss" or any tool's name in its place.
constexpr size_t HeaderLineLimit = 128;
constexpr uint8_t CommentEnd = 0x1A;

// The track header, in the order of the file.
constexpr size_t TrackMode = 0;
constexpr size_t TrackCylinder = 1;
constexpr size_t TrackHead = 2;
constexpr size_t TrackSectors = 3;
constexpr size_t TrackSizeCode = 4;
constexpr size_t TrackHeaderBytes = 5;

// Modes 0-2 are FM at 500, 300 and 250 kbps, 3-5 MFM at the same rates.
constexpr uint8_t LastMode = 5;
constexpr uint8_t ModeMfm500 = 3;
constexpr uint8_t ModeMfm250 = 5;

constexpr uint8_t HeadNumber = 0x01;
constexpr uint8_t HasHeadMap = 0x40;
constexpr uint8_t HasCylinderMap = 0x80;

constexpr uint8_t LastSizeCode = 6;  // 128 << 6 = 8192 bytes
constexpr uint8_t SizeCode512 = 2;

// Record types: 0 no data; for 1 to 8, with t = type - 1, bit 0 one fill byte instead of the
// sector, bit 1 a deleted-data mark, bit 2 a data error.
constexpr uint8_t Unavailable = 0;
constexpr uint8_t Normal = 1;
constexpr uint8_t LastRecordType = 8;
constexpr uint8_t RecordFilled = 0x01;
constexpr uint8_t RecordDeleted = 0x02;
constexpr uint8_t RecordError = 0x04;
constexpr size_t SectorBytes = 512;

constexpr bool RecordIsFilled(uint8_t type) { return type != Unavailable && ((type - 1) & RecordFilled) != 0; }
constexpr bool RecordIsDeleted(uint8_t type) { return type != Unavailable && ((type - 1) & RecordDeleted) != 0; }
constexpr bool RecordHasError(uint8_t type) { return type != Unavailable && ((type - 1) & RecordError) != 0; }
// The bytes after the type byte of a record of 512-byte sectors.
constexpr size_t RecordDataBytes(uint8_t type) {
  return type == Unavailable ? 0 : RecordIsFilled(type) ? 1 : SectorBytes;
}
constexpr uint8_t RecordType(bool filled, bool deleted, bool error) {
  return static_cast<uint8_t>(Normal + (filled ? RecordFilled : 0) + (deleted ? RecordDeleted : 0) +
                              (error ? RecordError : 0));
}

}  // namespace dravik::ImdLayout
