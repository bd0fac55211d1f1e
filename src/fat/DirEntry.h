// The 32-byte FAT directory entry, read and written: named offsets of every field, of the 8.3
// entry and of a long-name entry, the 8.3 name and the long-name run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// A long-name entry: 13 UTF-16 units of the name (LongNameUnitOffsets) around these fields.
namespace LongEntryField {
constexpr size_t Order = 0;          // place in the run from 1, LongEntryLastFlag on the last
constexpr size_t Attr = 11;          // AttrLongName
constexpr size_t Type = 12;          // 0
constexpr size_t Checksum = 13;      // LongNameChecksum of the 8.3 name the run belongs to
constexpr size_t FirstCluster = 26;  // 0
}  // namespace LongEntryField

constexpr uint8_t EntryEnd = 0x00;
constexpr uint8_t EntryDot = 0x2E;
constexpr uint8_t EntryDeleted = 0xE5;
constexpr uint8_t EntryKanjiE5 = 0x05;  // a first name byte 0xE5 stored so as not to read as deleted
constexpr uint8_t LongRunFirst = 0x41;  // opening entry of a run of 1 ..
constexpr uint8_t LongRunLast = 0x54;   // .. to 20 entries
constexpr uint8_t LongEntryLastFlag = 0x40;  // in the order byte of the entry holding the name's end
constexpr size_t LongNameUnitsPerEntry = 13;
constexpr size_t ShortNameBytes = 11;  // name and extension

inline uint16_t LoadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

inline void StoreLe16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}
inline void StoreLe32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Writes the 11 name bytes (name and extension, blank-padded) into an entry, a first byte 0xE5
// as EntryKanjiE5.
void StoreEntryName(uint8_t* entry, std::string_view name11);

// The 11 name bytes of an entry as meant: a first byte EntryKanjiE5 read back as 0xE5.
std::string EntryName11(const uint8_t* entry);

// Name bytes above 0x20 of name and extension joined by "."; no dot without an extension.
std::string ShortName(const uint8_t* entry);

// Offsets of the 13 UTF-16 units in a long-name entry, in name order.
extern const uint8_t LongNameUnitOffsets[LongNameUnitsPerEntry];

}  // namespace dravik
