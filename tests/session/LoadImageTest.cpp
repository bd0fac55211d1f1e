// Loading images: raw recognition, the bad files that must give "Unknown format loaded!",
// the temporary name, the geometry and the component's life cycle.
#include <gtest/gtest.h>

#include <cstring>

#include "TestSupport.h"
#include "fixtures/Fat12Builder.h"
#include "platform/WorkFolder.h"
#include "session/FloppyImg.h"
#include "session/TempImageName.h"

namespace dravik {
namespace {

using fixtures::TFat12Builder;
using fixtures::TGeometry;
using testing::TCapture;
using testing::TScratchDir;

// A file of `sectors` sectors whose first sector carries only the given boot fields.
std::vector<uint8_t> BareImage(size_t bytes, uint16_t bytesPerSector, uint16_t totalSectors, uint32_t sectorCount) {
  // The fields are set only when the file has room for them, up to offset 32 + 4 = 36; smaller
  // files stay all zero.
  std::vector<uint8_t> image(bytes, 0);
  // Bytes per sector go at offset 11 and the 16-bit sector count at offset 19, both low byte
  // first.
  if (bytes >= 36) {
    image[11] = static_cast<uint8_t>(bytesPerSector);
    image[12] = static_cast<uint8_t>(bytesPerSector >> 8);
    image[19] = static_cast<uint8_t>(totalSectors);
    image[20] = static_cast<uint8_t>(totalSectors >> 8);
    // The 32-bit count is copied in the host's byte order.
    std::memcpy(&image[32], &sectorCount, 4);
  }
  return image;
}

// An image is raw only when its size and boot fields agree; e.g. 737280 bytes = 1440 x 512 is
// accepted through the 32-bit count, because the 16-bit one is 0.
TEST(LoadImage, RecognisesRawImagesBySizeAndBootFields) {
  struct Case {
    const char* what;
    size_t bytes;
    uint16_t bytesPerSector, totalSectors;
    uint32_t sectorCount;
    int result;
  } cases[] = {
      {"1.44 MB", 1474560, 512, 2880, 0, LoadedRaw},
      {"one byte too many", 1474561, 512, 2880, 0, LoadNothing},
      {"32-bit count when the 16-bit one is 0", 737280, 512, 0, 1440, LoadedRaw},
      {"1024 bytes per sector", 1474560, 1024, 1440, 0, LoadNothing},
      {"size and count disagree", 1474560, 512, 1440, 0, LoadNothing},
      {"zero sectors", 512, 512, 0, 0, LoadNothing},
      {"empty file", 0, 512, 0, 0, LoadNothing},
      {"one byte", 1, 512, 0, 0, LoadNothing},
      {"511 bytes", 511, 512, 1, 0, LoadNothing},
  };
  TScratchDir dir;
  for (const Case& c : cases) {
    testing::WriteFile(dir / "x.img", BareImage(c.bytes, c.bytesPerSector, c.totalSectors, c.sectorCount));
    TFloppyImg image;
    // TCapture collects the lines the image reports, so the refusal message can be checked.
    TCapture log(image);
    EXPECT_EQ(image.LoadImage(dir / "x.img"), c.result) << c.what;
    // A refused load logs exactly one line and keeps neither a root nor a FAT.
    if (c.result == LoadNothing) {
      EXPECT_EQ(log.lines, std::vector<std::string>{"Unknown format loaded!"}) << c.what;
      EXPECT_EQ(image.Root, nullptr) << c.what;
      EXPECT_TRUE(image.Fat.empty()) << c.what;
    } else {
      ASSERT_NE(image.Root, nullptr) << c.what;
      EXPECT_GT(image.ImageHandle, 0) << c.what;
    }
  }
}

TEST(LoadImage, EveryKindOfUnusableFileGivesNothingLoaded) {
  TScratchDir dir;
  ASSERT_TRUE(testing::MakeFolder(dir / "folder"));
  // A sparse file of 2 GB: the size does not fit the signed 32-bit value, so it is never raw.
  ASSERT_TRUE(testing::MakeLargeFile(dir / "huge.img", BareImage(512, 512, 0, 4194304), 2147483648ULL));
  std::vector<std::string> paths = {dir / "folder", dir / "missing.img", dir / "huge.img"};
  // Windows keeps no FIFO in a folder.
  if (testing::MakeFifo(dir / "fifo")) paths.push_back(dir / "fifo");
  for (const std::string& path : paths) {
    TFloppyImg image;
    TCapture log(image);
    EXPECT_EQ(image.LoadImage(path), LoadNothing) << path;
    EXPECT_EQ(log.lines, std::vector<std::string>{"Unknown format loaded!"}) << path;
    EXPECT_EQ(image.Root, nullptr);
    // Listing a null root must add no line to the log.
    image.ListTree(image.Root.get());
    EXPECT_EQ(log.lines.size(), 1u) << "an empty load lists nothing";
  }
  TFloppyImg image;
  image.LoadImage(dir / "missing.img");
  // A failed open leaves FailedHandle, and the errno value ENOENT is kept in LastOpenError.
  EXPECT_EQ(image.ImageHandle, FailedHandle);
  EXPECT_EQ(image.LastOpenError, ENOENT);
}

TEST(LoadImage, DerivesTheGeometryOfA144MbDisk) {
  TScratchDir dir;
  TFat12Builder(TGeometry{}).WriteTo(dir / "disk.img");
  TFloppyImg image;
  ASSERT_EQ(image.LoadImage(dir / "disk.img"), LoadedRaw);
  // The FAT takes 9 sectors x 512 = 4608 bytes; the data starts after 1 boot sector, 2 FATs of 9
  // sectors and 224 x 32 bytes = 14 root sectors: 33 x 512 = 16896.
  EXPECT_EQ(image.FatBytes, 4608);
  EXPECT_EQ(image.DataOffset, 16896);
  EXPECT_EQ(image.ClusterBytes, 512);
  EXPECT_EQ(image.EntriesPerCluster, 16);
  // Cluster 2 is the first data cluster, so it sits at DataOffset.
  EXPECT_EQ(image.ClusterOffset(2), 16896u);
  EXPECT_EQ(image.Root->Size, 224);
  EXPECT_EQ(image.Root->Attr, 0x10);
  EXPECT_EQ(image.Root->Name, "");
  EXPECT_EQ(image.Fat.size(), 4608u);
  EXPECT_EQ(image.Fat[0], 0xF0);

  TFat12Builder(fixtures::Floppy720()).WriteTo(dir / "720.img");
  ASSERT_EQ(image.LoadImage(dir / "720.img"), LoadedRaw);
  // Clusters of 1024 bytes hold 1024 / 32 = 32 entries.
  EXPECT_EQ(image.EntriesPerCluster, 32);
  EXPECT_EQ(image.ClusterBytes, 1024);
  EXPECT_EQ(image.Root->Size, 112);
}

TEST(LoadImage, TakesTheSectorCountFromThe16BitFieldWhenItIsSet) {
  TScratchDir dir;
  // The 16-bit field is nonzero, so the 32-bit field is ignored and its value does not matter.
  testing::WriteFile(dir / "x.img", BareImage(737280, 512, 1440, 0xDEADBEEF));
  TFloppyImg image;
  ASSERT_EQ(image.LoadImage(dir / "x.img"), LoadedRaw);
  EXPECT_EQ(uint32_t{image.Boot.SectorCount}, 1440u);
}

TEST(LoadImage, TrimsThePathAndNamesTheTemporaryImage) {
  TScratchDir dir;
  TFat12Builder().WriteTo(dir / "disk.img");
  TFloppyImg image;
  // Leading and trailing spaces, tabs, CR and LF are cut from the path before it is opened.
  EXPECT_EQ(image.LoadImage(" \t" + (dir / "disk.img") + " \r\n"), LoadedRaw);
  // The temporary image is named from the upper-cased file name, with its extension replaced by
  // ".Im~".
  EXPECT_EQ(image.TempImagePath, InWorkFolder(image.WorkDir, "DISK.Im~"));
  EXPECT_NE(image.WorkDir.back(), '/');
}

TEST(TempImageName, FollowsTheLastSeparatorAndReplacesTheExtension) {
  struct Case {
    std::string upperPath, name;
  } cases[] = {
      {"C:\\IMAGES\\DISK.IMG", "DISK.Im~"},
      {"D:\\X\\MY.DISK.IMA", "MY.DISK.Im~"},
      {"D:\\X\\IMAGE", "IMAGE.Im~"},
      {"A:", ".Im~"},
      {"/HOME/USER/V1.2/DISK", "DISK.Im~"},
      {"/TMP/DISK.IMG", "DISK.Im~"},
      // 0x95 0x5C is one GBK character whose trail byte is "\": not a separator.
      {"D:\\\x95\\X.IMG", "\x95\\X.Im~"},
  };
  // Either '\' or '/' ends the folder part; a name without an extension gains ".Im~", and "A:"
  // gives just ".Im~".
  for (const Case& c : cases) EXPECT_EQ(TempImageName(c.upperPath), c.name) << c.upperPath;
}

TEST(LoadImage, ClipsSizesThatOverflowSixteenBits) {
  struct Case {
    const char* what;
    uint16_t rootEntries;
    uint8_t sectorsPerCluster;
    uint16_t sectorsPerFat;
    int rootSlots;
  } cases[] = {
      {"4096 root entries wrap to 0 bytes", 4096, 1, 9, 0},
      {"2100 root entries keep what fits", 2100, 1, 9, 52},
      {"128 sectors per cluster", 224, 128, 9, 224},
      {"200 sectors per FAT", 224, 1, 200, 224},
  };
  TScratchDir dir;
  for (const Case& c : cases) {
    TGeometry g;
    g.rootEntries = 16;  // the builder lays out a small disk; the boot fields are patched below
    TFat12Builder disk(g);
    fixtures::TSlot slot{};
    // A directory slot named SUB with attribute 0x10 and first cluster 2, so ListTree steps into a
    // subdirectory.
    std::memcpy(slot.data(), "SUB        ", 11);
    slot[11] = 0x10;
    slot[26] = 2;
    disk.AddSlot(TFat12Builder::RootDir, slot);
    std::vector<uint8_t> bytes = disk.Build();
    // The fields at offsets 17 (root entries), 13 (sectors per cluster) and 22 (sectors per FAT)
    // are patched after the build, so the data stays where the builder put it while the header
    // claims otherwise.
    std::memcpy(&bytes[17], &c.rootEntries, 2);
    bytes[13] = c.sectorsPerCluster;
    std::memcpy(&bytes[22], &c.sectorsPerFat, 2);
    testing::WriteFile(dir / "x.img", bytes);
    TFloppyImg image;
    ASSERT_EQ(image.LoadImage(dir / "x.img"), LoadedRaw) << c.what;
    EXPECT_EQ(image.Root->Size, c.rootSlots) << c.what;
    image.ListTree(image.Root.get());  // must stay within the buffers (sanitizer build)
  }
}

TEST(FloppyImg, LifeCycle) {
  TFloppyImg image;
  EXPECT_EQ(image.PlatformId, PlatformNT);
  EXPECT_EQ(image.LongNameLevel(), 4);
  EXPECT_EQ(image.ImageHandle, NoHandle);
  EXPECT_EQ(image.WorkDirError, "");
  EXPECT_TRUE(image.WorkDir.ends_with("/~DiskImage~") || image.WorkDir.ends_with("\\~DiskImage~")) << image.WorkDir;
  image.Report("nobody listens");
  image.CloseImage();
  // Closing twice, even with nothing loaded, must leave the handle at NoHandle.
  image.CloseImage();
  EXPECT_EQ(image.ImageHandle, NoHandle);

  TScratchDir dir;
  TFat12Builder().WriteTo(dir / "disk.img");
  ASSERT_EQ(image.LoadImage(dir / "disk.img"), LoadedRaw);
  image.CloseImage();
  EXPECT_EQ(image.Root, nullptr);
  EXPECT_TRUE(image.Fat.empty());
  EXPECT_EQ(image.ImageHandle, NoHandle);
  ASSERT_EQ(image.LoadImage(dir / "disk.img"), LoadedRaw);
  // A failed load after a good one clears the earlier tree too.
  EXPECT_EQ(image.LoadImage(dir / "missing"), LoadNothing) << "a new load replaces the old one";
  EXPECT_EQ(image.Root, nullptr);
}

}  // namespace
}  // namespace dravik
