// The 32-byte FAT directory entry as this reader sees it: named offsets of every field it reads,
// the 8.3 name and the long-name run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dravik {

constexpr size_t DirEntrySize = 32;

namespace DirEntryField {
constexpr size_t Name = 0;        // 8 bytes, blank-padded
constexpr size_t Extension = 8;   // 3 bytes, blank-padded
constexpr size_t Attr = 11;
constexpr size_t CreateFine = 13;
constexpr size_t CreateTime = 14;
constexpr size_t CreateDate = 16;
constexpr size_t AccessDate = 18;
constexpr size_t WriteTime = 22;
constexpr size_t WriteDate = 24;
constexpr size_t FirstCluster = 26;
constexpr size_t FileSize = 28;
}  // namespace DirEntryField

constexpr uint8_t EntryEnd = 0x00;
constexpr uint8_t EntryDot = 0x2E;
constexpr uint8_t EntryDeleted = 0xE5;
constexpr uint8_t EntryKanjiE5 = 0x05;  // a first name byte 0xE5 stored so as not to read as deleted
constexpr uint8_t LongRunFirst = 0x41;  // opening entry of a run of 1 ..
constexpr uint8_t LongRunLast = 0x54;   // .. to 20 entries
constexpr size_t LongNameUnitsPerEntry = 13;

inline uint16_t LoadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Name bytes above 0x20 of name and extension joined by "."; no dot without an extension.
std::string ShortName(const uint8_t* entry);

// Offsets of the 13 UTF-16 units in a long-name entry, in name order.
extern const uint8_t LongNameUnitOffsets[LongNameUnitsPerEntry];

}  // namespace dravik
