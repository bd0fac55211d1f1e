// The standard PC floppy formats, 160 KB to 2.88 MB and the 21-sector 1.68 MB distribution format:
// each size's boot parameters as DOS FORMAT writes them.
#include "author/DiskFormats.h"

#include <array>

namespace dravik {

namespace {

// 512-byte sectors, one reserved sector, two FATs, no hidden sectors; the 16-bit sector count
// holds every size, so the 32-bit one stays 0.
constexpr TDiskFormat Format(uint16_t sizeKb, uint8_t sectorsPerCluster, uint16_t rootEntries, uint8_t media,
                             uint16_t sectorsPerFat, uint16_t sectorsPerTrack, uint16_t heads) {
  return {sizeKb,
          {512, sectorsPerCluster, 1, 2, rootEntries, static_cast<uint16_t>(sizeKb * 2), media, sectorsPerFat,
           sectorsPerTrack, heads, 0, 0, 0x00, 0, 0x29, 0,
           {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
           {'F', 'A', 'T', '1', '2', ' ', ' ', ' '}}};
}

constexpr std::array<TDiskFormat, 9> Formats = {
    Format(160, 1, 64, 0xFE, 1, 8, 1),      // 5.25" single-sided, 8 sectors
    Format(180, 1, 64, 0xFC, 2, 9, 1),      // 5.25" single-sided, 9 sectors
    Format(320, 2, 112, 0xFF, 1, 8, 2),     // 5.25" double-sided, 8 sectors
    Format(360, 2, 112, 0xFD, 2, 9, 2),     // 5.25" double density
    Format(720, 2, 112, 0xF9, 3, 9, 2),     // 3.5" double density
    Format(1200, 1, 224, 0xF9, 7, 15, 2),   // 5.25" high density
    Format(1440, 1, 224, 0xF0, 9, 18, 2),   // 3.5" high density
    Format(1680, 4, 16, 0xF0, 3, 21, 2),    // 3.5" high density, 21 sectors: the distribution format
    Format(2880, 2, 240, 0xF0, 9, 36, 2),   // 3.5" extra density
};

}  // namespace

std::span<const TDiskFormat> DiskFormats() { return Formats; }

const TDiskFormat* FindDiskFormat(uint16_t sizeKb) {
  for (const TDiskFormat& format : Formats)
    if (format.SizeKb == sizeKb) return &format;
  return nullptr;
}

}  // namespace dravik
