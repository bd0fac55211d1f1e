// Header-prefixed images: recognition against the embedded boot sector, conversion with its
// padding, the round trip through LoadImage, and conversions that must not touch their source.
#include <gtest/gtest.h>

#include <cstring>

#include "TestSupport.h"
#include "fixtures/ImageWriters.h"
#include "platform/FileHandle.h"

namespace dravik {
namespace {

using fixtures::TBytes;
using testing::TScratchDir;

// A raw image of `sectors` sectors whose boot sector states the given geometry; each sector
// after the first is filled with its own number.
TBytes RawImage(uint32_t sectors, uint16_t sectorsPerTrack, uint16_t heads, uint16_t totalSectors) {
  // Each sector is 512 bytes, so a 2880-sector image is 1,474,560 bytes, all zero until the fields
  // below are set.
  TBytes raw(sectors * 512u, 0);
  // Bytes 11 and 12, read low byte first, give 0x0200, which is 512 bytes per sector.
  raw[11] = 0x00;
  raw[12] = 0x02;
  // Offsets 19, 24 and 26 hold the boot sector's total sectors, sectors per track and heads, two
  // bytes each.
  std::memcpy(&raw[19], &totalSectors, 2);
  std::memcpy(&raw[24], &sectorsPerTrack, 2);
  std::memcpy(&raw[26], &heads, 2);
  // The fill byte is the sector number cut to 8 bits, so sector 257 holds 0x01 and sector 256
  // holds zeros; sector 0 keeps only the boot fields.
  for (uint32_t s = 1; s < sectors; ++s) std::fill_n(raw.begin() + s * 512, 512, static_cast<uint8_t>(s));
  return raw;
}

class HeaderImageTest : public ::testing::Test {
 protected:
  // Writes the bytes to h.img and asks the shared image_ whether that file is a header image; the
  // open error is not checked, and image_ keeps the counts and offset it found, which the tests
  // read afterwards.
  bool Recognise(const TBytes& bytes) {
    testing::WriteFile(dir_ / "h.img", bytes);
    int error = 0;
    THandle h = OpenForReading(dir_ / "h.img", &error);
    bool yes = image_.IsHeaderImage(h);
    CloseHandle(h);
    return yes;
  }
  // Recognise must run first so that image_ holds the counts and data offset that
  // ConvertHeaderImage works from; both handles are closed before out.raw is read back.
  TBytes Convert(const TBytes& bytes) {
    EXPECT_TRUE(Recognise(bytes));
    int error = 0;
    THandle source = OpenForReading(dir_ / "h.img", &error);
    THandle dest = CreateFresh(dir_ / "out.raw", &error);
    EXPECT_TRUE(image_.ConvertHeaderImage(source, dest));
    CloseHandle(source);
    CloseHandle(dest);
    return testing::ReadFile(dir_ / "out.raw");
  }
  TScratchDir dir_;
  // One image_ serves every Recognise and Convert call within a test, so each call's findings
  // replace those of the call before.
  TFloppyImg image_;
};

TEST_F(HeaderImageTest, RecognisesTheTextHeadedImageByItsCounts) {
  const TBytes raw = RawImage(2880, 18, 2, 2880);
  // The header gives 80 tracks, 18 sectors a track and 2 heads, agreeing with the boot sector's
  // 2880 = 80 x 2 x 18; the last track is reported as 79, counting from 0.
  EXPECT_TRUE(Recognise(fixtures::WriteTextHeadedImage(raw, 80, 18, 2)));
  EXPECT_EQ(image_.ImageLastTrack, 79);
  EXPECT_EQ(image_.ImageSectors, 18);
  EXPECT_EQ(image_.DataOffset, 1280);

  TBytes noBlank = fixtures::WriteTextHeadedImage(raw, 80, 18, 2);
  // With this header byte changed the text header no longer reads, so the code falls back to the
  // type-byte form and must refuse that too.
  noBlank[19] = 'X';
  EXPECT_FALSE(Recognise(noBlank)) << "tried as a type-byte image, which it is not";
  EXPECT_FALSE(Recognise(fixtures::WriteTextHeadedImage(raw, 80, 15, 2))) << "sectors per track disagree";
  EXPECT_FALSE(Recognise(fixtures::WriteTextHeadedImage(raw, 79, 18, 2))) << "tracks disagree";
  // The boot sector here states 0 heads, so its geometry cannot agree with the header's 2.
  EXPECT_FALSE(Recognise(fixtures::WriteTextHeadedImage(RawImage(2880, 18, 0, 2880), 80, 18, 2))) << "no heads";
}

TEST_F(HeaderImageTest, RecognisesTheTypeByteImageByItsTable) {
  const TBytes raw = RawImage(2880, 18, 2, 2880);
  EXPECT_TRUE(Recognise(fixtures::WriteTypeByteImage(raw, 4)));
  // The data offset and last track are taken from the type-byte form's table, since there is no
  // text header.
  EXPECT_EQ(image_.DataOffset, 9216);
  EXPECT_EQ(image_.ImageLastTrack, 79);
  // Type 4 with a boot sector of 15 sectors a track disagrees and is refused.
  EXPECT_FALSE(Recognise(fixtures::WriteTypeByteImage(RawImage(2880, 15, 2, 2880), 4)));
  TBytes longer = fixtures::WriteTypeByteImage(raw, 4);
  longer.push_back(0);
  EXPECT_FALSE(Recognise(longer)) << "length not a multiple of 512";
  // Type byte 0 or 5 in place of 4 is refused, while 1 and 2 are accepted below with their own
  // geometries.
  for (uint8_t type : {0, 5}) {
    TBytes other = fixtures::WriteTypeByteImage(raw, 4);
    other[10] = type;
    EXPECT_FALSE(Recognise(other)) << int{type};
  }
  EXPECT_TRUE(Recognise(fixtures::WriteTypeByteImage(RawImage(720, 9, 2, 720), 1)));
  EXPECT_TRUE(Recognise(fixtures::WriteTypeByteImage(RawImage(2400, 15, 2, 2400), 2)));
}

TEST_F(HeaderImageTest, PadsAShortImageToTheDiskSize) {
  // 2,000 sectors of a 2,880-sector disk: 111 whole tracks, one of 2 sectors, 48 zero tracks.
  const TBytes raw = RawImage(2000, 18, 2, 2880);
  TBytes out = Convert(fixtures::WriteTypeByteImage(raw, 4));
  // 2880 x 512 = 1,474,560: the 2,000 given sectors, then zeros up to the boot sector's total.
  ASSERT_EQ(out.size(), 1474560u);
  EXPECT_TRUE(std::equal(raw.begin(), raw.end(), out.begin()));
  EXPECT_TRUE(std::all_of(out.begin() + 2000 * 512, out.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(HeaderImageTest, KeepsEveryExtraSectorAndDropsAPartialOne) {
  const TBytes raw = RawImage(2890, 18, 2, 2880);
  TBytes out = Convert(fixtures::WriteTypeByteImage(raw, 4));
  // 2890 sectors are 160 whole tracks of 18 and 10 more; the last track is padded to 18, giving
  // 161 x 18 = 2898 sectors.
  EXPECT_EQ(out.size(), 2898u * 512u) << "all sectors, the last track padded, no zero tracks";

  const TBytes whole = fixtures::WriteTextHeadedImage(RawImage(2880, 18, 2, 2880), 80, 18, 2);
  // Dropping the last 100 bytes leaves the final sector 412 bytes long; it is discarded and the
  // disk padded back to full size with zeros.
  const TBytes partial(whole.begin(), whole.end() - 100);
  out = Convert(partial);
  ASSERT_EQ(out.size(), 1474560u);
  EXPECT_TRUE(std::all_of(out.end() - 512, out.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(HeaderImageTest, LoadsAsConvertedImageOrNothingWithoutAMessage) {
  fixtures::TFat12Builder disk;
  fixtures::TEntry file;
  file.shortName = "README  TXT";
  disk.AddFile(fixtures::TFat12Builder::RootDir, file, "hello");
  const TBytes raw = disk.Build();
  for (const TBytes& bytes : {fixtures::WriteTextHeadedImage(raw, 80, 18, 2), fixtures::WriteTypeByteImage(raw, 4)}) {
    testing::WriteFile(dir_ / "disk.img", bytes);
    TFloppyImg image;
    // Both header forms load as LoadedHeaderImage and show the single file the FAT12 builder
    // wrote.
    ASSERT_EQ(image.LoadImage(dir_ / "disk.img"), LoadedHeaderImage);
    EXPECT_EQ(testing::ChildNames(*image.Root), std::vector<std::string>{"README.TXT"});
    image.CloseImage();
    // After CloseImage the converted file at TempImagePath is exactly the raw disk the header
    // wrapped.
    EXPECT_TRUE(testing::ReadFile(image.TempImagePath) == raw);
  }
  // More sectors than the disk holds: converted, then refused by the raw check, silently.
  testing::WriteFile(dir_ / "big.img", fixtures::WriteTypeByteImage(RawImage(2890, 18, 2, 2880), 4));
  TFloppyImg image;
  testing::TCapture log(image);
  // 2890 sectors convert to 2898, as above, more than the 2880 the boot sector allows.
  EXPECT_EQ(image.LoadImage(dir_ / "big.img"), LoadNothing);
  EXPECT_TRUE(log.lines.empty());
  // After the refusal ImageHandle is still a positive handle on the converted file.
  EXPECT_GT(image.ImageHandle, 0) << "left open on the converted file";
}

TEST_F(HeaderImageTest, AConversionNeverWritesOverItsOwnSource) {
  TFloppyImg image;
  const TBytes bytes = fixtures::WriteTypeByteImage(RawImage(2880, 18, 2, 2880), 4);
  // The opened file is the very file its conversion would be written to: X.IM~ becomes X.Im~.
  const std::string own = image.WorkDir + "/X.Im~";
  testing::WriteFile(own, bytes);
  EXPECT_EQ(image.LoadImage(own), LoadNothing);
  // The refusal leaves ImageHandle as FailedHandle, and the source keeps its bytes.
  EXPECT_EQ(image.ImageHandle, FailedHandle);
  EXPECT_TRUE(testing::ReadFile(own) == bytes);
  // The same through a hard link whose name leads to the working folder's file.
  testing::WriteFile(dir_ / "plain.img", bytes);
  // Clears any earlier file of that name before the hard link is made.
  testing::RemoveFile(image.WorkDir + "/LINKED.Im~");
  ASSERT_TRUE(testing::MakeHardLink(dir_ / "plain.img", image.WorkDir + "/LINKED.Im~"));
  // plain.img, linked.img and WorkDir/LINKED.Im~ are now one file, so converting linked.img would
  // write into its own source under the name its conversion takes.
  ASSERT_TRUE(testing::MakeHardLink(dir_ / "plain.img", dir_ / "linked.img"));
  EXPECT_EQ(image.LoadImage(dir_ / "linked.img"), LoadNothing);
  EXPECT_TRUE(testing::ReadFile(dir_ / "plain.img") == bytes);
  // Both files sit in image.WorkDir rather than the scratch directory and are removed so a later
  // run does not find them.
  testing::RemoveFile(own);
  testing::RemoveFile(image.WorkDir + "/LINKED.Im~");
}

}  // namespace
}  // namespace dravik
