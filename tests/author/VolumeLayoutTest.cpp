// The layout OpenVolume reads from a boot sector: the standard sizes' cluster counts, and boot
// parameters that do not describe a FAT12 volume inside the bytes refused with the reason.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "author/AuthorTestSupport.h"
#include "author/BlankImage.h"

namespace dravik {
namespace {

// Checks the layout a TVolume holds for blank images of each standard size, then has OpenVolume
// refuse a sound 1.44 MB image with one boot field changed per case. Each refusal must name its
// reason and leave the volume without bytes.
TEST(VolumeLayoutTest, StandardSizesGiveTheirClusterCounts) {
  // Pairs of size in KB and expected cluster count. For 1440: 2880 sectors, less 1 reserved
  // sector, two 9-sector FATs and 14 root sectors (224 entries of 32 bytes), leave 2847 one-sector
  // clusters.
  const std::vector<std::pair<uint16_t, uint16_t>> sizes = {{160, 313},   {360, 354},   {720, 713},
                                                            {1200, 2371}, {1440, 2847}, {2880, 2863}};
  for (const auto& [sizeKb, clusters] : sizes) {
    SCOPED_TRACE(sizeKb);
    const TVolume volume = testing::BlankVolume(sizeKb);
    EXPECT_EQ(volume.ClusterCount, clusters);
    // A blank volume has every cluster free.
    EXPECT_EQ(FreeClusterCount(volume), clusters);
    // Root entries take 32 bytes each, and the data area begins right after the root directory.
    EXPECT_EQ(volume.DataOffset, volume.RootOffset + volume.Boot.RootEntries * 32u);
  }
}

TEST(VolumeLayoutTest, BootParametersOutsideAFat12VolumeAreRefused) {
  const std::vector<uint8_t> sound = MakeBlankImage(*FindDiskFormat(1440), "", 1);
  // Writes a 16-bit field low byte first, the little-endian order of the boot sector.
  auto set16 = [](size_t offset, uint16_t value) {
    return [=](std::vector<uint8_t>& b) {
      b[offset] = static_cast<uint8_t>(value);
      b[offset + 1] = static_cast<uint8_t>(value >> 8);
    };
  };
  auto set8 = [](size_t offset, uint8_t value) { return [=](std::vector<uint8_t>& b) { b[offset] = value; }; };
  struct TCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
    const char* reason;
  };
  // Offsets are the standard boot fields: 11 bytes per sector, 13 sectors per cluster, 14
  // reserved, 16 FAT count, 17 root entries, 19 total sectors, 22 sectors per FAT. For example,
  // 100 root entries make 3200 bytes, which is 6.25 sectors. One FAT sector holds 341 twelve-bit
  // entries, far fewer than 2847. Two FATs of 2000 sectors pass 2880.
  const std::vector<TCase> cases = {
      {"1024-byte sectors", set16(11, 1024), "not 512"},
      {"3 sectors a cluster", set8(13, 3), "power of two"},
      {"no sectors a cluster", set8(13, 0), "power of two"},
      {"no reserved sector", set16(14, 0), "reserved"},
      {"three FATs", set8(16, 3), "FAT copies"},
      {"no FAT", set8(16, 0), "FAT copies"},
      {"no root entries", set16(17, 0), "root"},
      {"a root of part of a sector", set16(17, 100), "whole sectors"},
      {"more sectors than the bytes", set16(19, 5760), "the image holds 2880"},
      {"a FAT of no sectors", set16(22, 0), "no sectors"},
      {"a FAT too small", set16(22, 1), "too small"},
      {"FATs beyond the volume", set16(22, 2000), "beyond the volume"},
      {"FAT16 cluster count",
       [set16](std::vector<uint8_t>& b) {
         // The bytes grow first so the total-sector check passes. That leaves only the cluster
         // count, beyond the 4084 FAT12 allows, to refuse.
         b.resize(8500 * 512);
         set16(19, 8500)(b);
       },
       "not a FAT12 volume"},
      {"no boot sector", [](std::vector<uint8_t>& b) { b.resize(100); }, "too small"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = sound;
    c.change(bytes);
    TVolume volume;
    const std::string error = OpenVolume(bytes, volume);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_TRUE(volume.Bytes.empty());
  }
}

}  // namespace
}  // namespace dravik
