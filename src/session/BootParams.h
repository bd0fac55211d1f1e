// The boot parameters: bytes 11..61 of a FAT boot sector, copied in one piece, and the report
// block that shows them.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dravik {

// The fields are read straight from the copied bytes, which are little-endian.
static_assert(std::endian::native == std::endian::little, "TBootParams needs a little-endian host");

#pragma pack(push, 1)
struct TBootParams {
  uint16_t BytesPerSector;
  uint8_t SectorsPerCluster;
  uint16_t ReservedSectors;
  uint8_t FatCount;
  uint16_t RootEntries;
  uint16_t TotalSectors;
  uint8_t MediaDescriptor;
  uint16_t SectorsPerFat;
  uint16_t SectorsPerTrack;
  uint16_t Heads;
  uint32_t HiddenSectors;
  uint32_t SectorCount;
  uint8_t DriveNumber;
  uint8_t Reserved;
  uint8_t BootSignature;
  uint32_t VolumeSerial;
  char VolumeLabel[11];
  char FileSystemType[8];
};
#pragma pack(pop)

static_assert(sizeof(TBootParams) == 51, "TBootParams is bytes 11..61 of the boot sector");

constexpr size_t BootParamsOffset = 11;

// A sector is 512 bytes wherever a sector count becomes a byte count.
constexpr size_t SectorBytes = 512;

// Fills boot from a sector that holds at least BootParamsOffset + 51 bytes.
inline void CopyBootParams(TBootParams& boot, const uint8_t* sector) {
  std::memcpy(&boot, sector + BootParamsOffset, sizeof boot);
}

// The judgement of the raw check on a file of `size` bytes that starts with this boot sector:
// 512-byte sectors, and exactly 512 x the sector count (the 16-bit count when it is set), the
// product taken in 32 bits as stored. Files of 2 GB and more never pass.
inline bool RawImageSizeFits(const TBootParams& boot, int64_t size) {
  if (size < 0 || size > INT32_MAX) return false;
  const uint32_t sectors = boot.TotalSectors != 0 ? boot.TotalSectors : boot.SectorCount;
  return boot.BytesPerSector == SectorBytes && static_cast<uint32_t>(size) == static_cast<uint32_t>(SectorBytes) * sectors;
}

// The parameters of a 1.44 MB 3.5-inch disk, put into an unreadable boot sector.
extern const TBootParams DefaultBootParams;

// The 13 lines of the boot-parameter report, GBK text.
std::vector<std::string> BootReportLines(const TBootParams& boot);

}  // namespace dravik
