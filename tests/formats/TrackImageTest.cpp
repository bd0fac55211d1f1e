// Compressed track images: recognition, block decoding, absent sides, damaged blocks and the
// round trip through LoadImage.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "fixtures/ImageWriters.h"
#include "platform/FileHandle.h"
#include "platform/WorkFolder.h"

namespace dravik {
namespace {

using fixtures::TBytes;
using testing::TScratchDir;

// A marked header (last track, sectors per track) with the given map, then the blocks.
TBytes MarkedImage(uint8_t lastTrack, uint8_t sectors, const std::vector<uint8_t>& map, const TBytes& blocks) {
  // 184 bytes is the marked header: bytes 0 and 1 carry the 0xFF 0x18 mark, bytes 14 and 15 the
  // last track and sectors per track, and bytes 16 to 183 the 168 map entries, one per side; map
  // bytes left at zero mean absent sides.
  TBytes image(184, 0);
  image[0] = 0xFF;
  image[1] = 0x18;
  image[14] = lastTrack;
  image[15] = sectors;
  std::copy(map.begin(), map.end(), image.begin() + 16);
  // The blocks follow the header with nothing between them, so the test alone decides where the
  // block walk must end.
  image.insert(image.end(), blocks.begin(), blocks.end());
  return image;
}

class TrackImageTest : public ::testing::Test {
 protected:
  // Each call rewrites t.img, so Expand reopens the very bytes just checked; the handle is closed
  // before IsTrackImage's answer is returned.
  bool Recognise(const TBytes& bytes) {
    testing::WriteFile(dir_ / "t.img", bytes);
    int error = 0;
    THandle h = OpenForReading(dir_ / "t.img", &error);
    bool yes = image_.IsTrackImage(h);
    CloseHandle(h);
    return yes;
  }
  // Recognise runs first, so image_ holds the header fields IsTrackImage fills in before
  // ExpandTrackImage is called on the same object; the tests read TrackDataStart and
  // ImageLastTrack back after it.
  TBytes Expand(const TBytes& bytes) {
    EXPECT_TRUE(Recognise(bytes));
    int error = 0;
    THandle source = OpenForReading(dir_ / "t.img", &error);
    THandle dest = CreateFresh(dir_ / "out.raw", &error);
    image_.ExpandTrackImage(source, dest);
    CloseHandle(source);
    CloseHandle(dest);
    return testing::ReadFile(dir_ / "out.raw");
  }
  TScratchDir dir_;
  TFloppyImg image_;
};

TEST_F(TrackImageTest, DecodesLiteralsRunsAndTheEscapedEscapeByte) {
  // The first two bytes give the length that follows (0x000C = 12), and the third is the escape
  // byte 0x90. Then 0x41 is a literal, 90 F6 05 a run of five 0xF6, 0x42 a literal, 90 90 01 one
  // 0x90, and 90 00 00 a run of length zero that adds nothing.
  const TBytes block = {0x0C, 0x00, 0x90, 0x41, 0x90, 0xF6, 0x05, 0x42, 0x90, 0x90, 0x01, 0x90, 0x00, 0x00};
  TBytes raw = Expand(MarkedImage(0, 1, {1, 0}, block));
  // Last track 0 with one sector gives two sides of 512 bytes; the map leaves the second absent,
  // and the first is zero after its eight decoded bytes.
  ASSERT_EQ(raw.size(), 1024u);
  TBytes expected(1024, 0);
  const uint8_t decoded[] = {0x41, 0xF6, 0xF6, 0xF6, 0xF6, 0xF6, 0x42, 0x90};
  std::copy(std::begin(decoded), std::end(decoded), expected.begin());
  EXPECT_EQ(raw, expected);
}

TEST_F(TrackImageTest, RecognisesByHeaderMapAndBlockWalk) {
  const TBytes block = fixtures::EncodeTrackBlock(TBytes(512, 0xAB), 0x90);
  struct Case {
    const char* what;
    TBytes bytes;
    bool yes;
  } cases[] = {
      {"183 bytes", TBytes(183, 0), false},
      {"marked header, empty map", MarkedImage(3, 18, {}, {}), true},
      {"one stored side", MarkedImage(0, 1, {1}, block), true},
      {"one byte extra", MarkedImage(0, 1, {1}, [&] { TBytes b = block; b.push_back(0); return b; }()), false},
      {"one byte missing", MarkedImage(0, 1, {1}, TBytes(block.begin(), block.end() - 1)), false},
      {"map byte 2 beyond the last track", [] { TBytes b = MarkedImage(0, 1, {}, {}); b[183] = 2; return b; }(), false},
      {"plain header without stored side", TBytes(184, 0), false},
      {"empty file", TBytes(), false},
  };
  // The cases show that the header needs all 184 bytes and that the stored sides' blocks must end
  // exactly at the file's end: one byte more or one less is refused.
  for (const Case& c : cases) EXPECT_EQ(Recognise(c.bytes), c.yes) << c.what;
}

TEST_F(TrackImageTest, ReadsThePlainHeaderAndTakesFF18AsMarked) {
  TBytes plain(166, 0);
  plain[0] = 0;   // last track
  plain[1] = 1;   // sectors per track
  plain[2] = 1;   // track 0 side 0 stored
  TBytes side(512);
  for (size_t i = 0; i < side.size(); ++i) side[i] = static_cast<uint8_t>(0x5A + i % 3);
  const TBytes block = fixtures::EncodeTrackBlock(side, 0x90);
  plain.insert(plain.end(), block.begin(), block.end());
  // The plain header is only 166 bytes, yet a file shorter than 184 bytes is still refused.
  EXPECT_FALSE(Recognise(TBytes(plain.begin(), plain.begin() + 183))) << "shorter than 184 bytes";
  TBytes raw = Expand(plain);
  EXPECT_EQ(image_.TrackDataStart, 166);
  EXPECT_EQ(image_.TrackMapStart, 2);
  ASSERT_EQ(raw.size(), 1024u);
  EXPECT_TRUE(std::equal(side.begin(), side.end(), raw.begin()));
  // Offset 600 lies in side 1, which the map leaves absent.
  EXPECT_EQ(raw[600], 0x00);

  TBytes marked = MarkedImage(0, 1, {}, {});  // last track 0xFF, 0x18 sectors as a plain header
  EXPECT_TRUE(Recognise(marked));
  // With the mark present, the 184-byte layout is used, so the last track is read as 0 from byte
  // 14 rather than as 0xFF from byte 0.
  EXPECT_EQ(image_.TrackDataStart, 184);
  EXPECT_EQ(image_.ImageLastTrack, 0);
}

TEST_F(TrackImageTest, AbsentSidesAreZerosAndShortBlocksLeaveZeros) {
  // Track 0 side 0 decodes short (two bytes), track 1 is absent, track 2 side 0 follows.
  TBytes blocks = fixtures::EncodeTrackBlock(TBytes(512, 0x11), 0x90);
  const TBytes shortBlock = {0x03, 0x00, 0x90, 0x22, 0x22};
  blocks.insert(blocks.end(), shortBlock.begin(), shortBlock.end());
  const TBytes third = fixtures::EncodeTrackBlock(TBytes(512, 0x33), 0x90);
  blocks.insert(blocks.end(), third.begin(), third.end());
  // Last track 2 gives six sides; entries 0, 1 and 4 are stored, so the three blocks are consumed
  // in that order.
  TBytes raw = Expand(MarkedImage(2, 1, {1, 1, 0, 0, 1, 0}, blocks));
  ASSERT_EQ(raw.size(), 6u * 512u);
  EXPECT_EQ(raw[0], 0x11);
  EXPECT_EQ(raw[512], 0x22);
  EXPECT_EQ(raw[513], 0x22);
  // The rest of a side that decodes short is filled with zeros.
  EXPECT_EQ(raw[514], 0x00) << "not the bytes of the side before";
  EXPECT_EQ(raw[1023], 0x00);
  for (size_t i = 1024; i < 2048; ++i) ASSERT_EQ(raw[i], 0x00) << i;
  EXPECT_EQ(raw[2048], 0x33);
  EXPECT_EQ(raw[3072 - 1], 0x00);
}

TEST_F(TrackImageTest, OverlongBlocksAndTracksBeyondTheMapStayInBounds) {
  // A block whose runs decode to far more than one side, and a triple cut by the block's end.
  const TBytes overlong = {0x0D, 0x00, 0x90, 0x90, 0x77, 0xFF, 0x90, 0x77, 0xFF,
                           0x90, 0x77, 0xFF, 0x55, 0x90, 0x66};
  // Three runs of 255 would give 765 bytes against a 512-byte side, and the block ends in 90 66, a
  // triple with no count; the output must still be exactly two sides of 512.
  TBytes raw = Expand(MarkedImage(0, 1, {1}, overlong));
  ASSERT_EQ(raw.size(), 1024u);
  EXPECT_EQ(raw[0], 0x77);
  EXPECT_EQ(raw[511], 0x77);
  EXPECT_EQ(raw[512], 0x00) << "the side after is absent";

  // Last track 200: 402 sides, far more than the 168 entries of the map.
  raw = Expand(MarkedImage(200, 1, {1}, fixtures::EncodeTrackBlock(TBytes(512, 0x44), 0x90)));
  // (200 + 1) * 2 = 402 sides; only side 0 is stored, and side 401, far past the map's 168
  // entries, expands to zeros.
  ASSERT_EQ(raw.size(), 402u * 512u);
  EXPECT_EQ(raw[0], 0x44);
  EXPECT_EQ(raw[401 * 512], 0x00);
}

TEST_F(TrackImageTest, LoadsAsConvertedImageAndIdenticalToTheRawOne) {
  fixtures::TFat12Builder disk;
  fixtures::TEntry file;
  file.shortName = "DATA    BIN";
  std::string content;
  for (int i = 0; i < 5000; ++i) content += static_cast<char>(i * 7 % 251);
  disk.AddFile(fixtures::TFat12Builder::RootDir, file, content);
  const TBytes raw = disk.Build();
  for (bool marked : {true, false}) {
    for (uint8_t escape : {uint8_t{0x90}, uint8_t{0x00}}) {
      // 18 sectors per track and last track 79 describe the geometry of raw; the loops try both
      // header kinds with escape bytes 0x90 and 0x00.
      testing::WriteFile(dir_ / "disk.cti", fixtures::WriteTrackImage(raw, 18, 79, {marked, escape, true}));
      // A fresh TFloppyImg in each round, so nothing carries over from the previous load.
      TFloppyImg image;
      ASSERT_EQ(image.LoadImage(dir_ / "disk.cti"), LoadedTrackImage) << marked << " " << int{escape};
      EXPECT_EQ(image.TempImagePath, InWorkFolder(image.WorkDir, "DISK.Im~"));
      image.CloseImage();
      // After CloseImage the expanded file is still at TempImagePath and must match raw byte for
      // byte.
      EXPECT_TRUE(testing::ReadFile(image.TempImagePath) == raw);
      // Loading the same track image again, with the expanded file from before still in the work
      // folder, must succeed and show the file in the root.
      ASSERT_NE(image.LoadImage(dir_ / "disk.cti"), LoadNothing);
      EXPECT_EQ(testing::ChildNames(*image.Root), std::vector<std::string>{"DATA.BIN"});
    }
  }
}

}  // namespace
}  // namespace dravik
