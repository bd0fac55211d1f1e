// Teledisk images: files libdsk writes from mtools-made disks, their advanced (LZHUF) form checked
// by libdsk as well, each data encoding and sector flag, and hostile files.
#include <gtest/gtest.h>

#include <random>

#include "TestSupport.h"
#include "fixtures/LzhufEncoder.h"
#include "fixtures/TelediskWriter.h"
#include "formats/ArchiveImage.h"
#include "formats/LzhufStream.h"

namespace dravik {
namespace {

using fixtures::TBytes;
using fixtures::TTd0Method;
using testing::RunCommand;
using testing::TScratchDir;

// Appends all of one byte vector to the end of another.
void Append(TBytes& to, const TBytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// One 512-byte sector of a single fill byte.
TBytes Sector(uint8_t fill) { return TBytes(512, fill); }

// 512 bytes that no encoding shrinks much, different for each seed.
TBytes Noise(uint32_t seed) {
  // Seeding mt19937 makes each seed's 512 bytes the same on every run, and the low byte of each
  // output keeps them close to random.
  std::mt19937 random(seed);
  TBytes bytes(512);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// The reader's result, the dump it filled and its error message, kept together for the checks.
struct TRead {
  bool ok = false;
  TArchiveDump dump;
  std::string error;
};

// ReadTd0Image fills dump and error; ok holds its return value.
TRead Read(const TBytes& file) {
  TRead r;
  r.ok = ReadTd0Image(file.data(), file.size(), r.dump, r.error);
  return r;
}

// A 160 KB disk (40 x 1 x 8) whose first track is given and whose other tracks are absent.
TBytes OneTrackFile(const std::vector<TBytes>& sectors, bool advanced = false) {
  // A 12-byte Teledisk header; the records after it are all that the advanced form compresses.
  TBytes file = fixtures::Td0Header(false, 21, false, 1);
  // Track 0 on cylinder 0, head 0, holding as many sector records as given.
  Append(file, fixtures::Td0TrackHeader(static_cast<uint8_t>(sectors.size()), 0, 0));
  for (const TBytes& s : sectors) Append(file, s);
  // One sector numbered 8 on cylinder 39 fixes the geometry at 40 x 1 x 8: it lands at 39 x 8 + 7
  // = 319, the last of 320 sectors.
  Append(file, fixtures::Td0TrackHeader(1, 39, 0));
  Append(file, fixtures::Td0Sector(39, 0, 8, Sector(0x39), TTd0Method::Raw));
  // The end-of-image mark closes the records; a file without it is refused.
  file.push_back(fixtures::Td0EndOfImage);
  // Td0Advanced writes the same records in the compressed form.
  return advanced ? fixtures::Td0Advanced(file) : file;
}

// Checks the state and the bytes at lba x 512; a failed ASSERT here returns only from this helper.
void ExpectSector(const TArchiveDump& dump, size_t lba, const TBytes& bytes, SectorState state) {
  ASSERT_LT(lba, dump.States.size());
  EXPECT_EQ(dump.States[lba], state) << "sector " << lba;
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), dump.Raw.begin() + static_cast<std::ptrdiff_t>(lba * 512)))
      << "sector " << lba;
}

TEST(TelediskImage, EachDataEncodingExpandsToTheSector) {
  // Noise with bytes 100 to 299 set to 0xF6, so run-length coding mixes literals with a run.
  TBytes mixed = Noise(1);
  std::fill(mixed.begin() + 100, mixed.begin() + 300, 0xF6);
  TBytes quads(512);
  // ABCD repeated, a 4-byte block 128 times.
  for (size_t i = 0; i < quads.size(); ++i) quads[i] = static_cast<uint8_t>("ABCD"[i % 4]);
  TBytes sixes(512);
  // Each 6-byte period is 00 11 22 E5 E5 E5; 512 is 85 x 6 + 2, and the last byte becomes 01, so
  // the sector cannot end on a whole block.
  for (size_t i = 0; i < sixes.size(); ++i) sixes[i] = static_cast<uint8_t>(i % 6 < 3 ? 0x11 * (i % 6) : 0xE5);
  sixes[511] = 0x01;
  struct Case {
    const char* what;
    TBytes data;
    TTd0Method method;
    // The last Td0Sector argument, 1, 2 or 3, goes with the 2-, 4- or 6-byte blocks the case
    // names.
    uint8_t blockPairs;
  } cases[] = {
      {"raw", Noise(2), TTd0Method::Raw, 1},
      {"repeated pair", [] { TBytes b(512); for (size_t i = 0; i < 512; ++i) b[i] = i % 2 ? 0x6D : 0xB6; return b; }(),
       TTd0Method::Pattern, 1},
      {"run-length, literals and pair runs", mixed, TTd0Method::RunLength, 1},
      {"run-length, blocks of 4 bytes", quads, TTd0Method::RunLength, 2},
      {"run-length, blocks of 6 bytes and a literal tail", sixes, TTd0Method::RunLength, 3},
  };
  for (const Case& c : cases) {
    for (bool advanced : {false, true}) {
      // Sector 1 of cylinder 0, head 0, with flags 0 and size code 2, the 512-byte size; each case
      // is read in both plain and advanced form.
      const TRead r = Read(OneTrackFile({fixtures::Td0Sector(0, 0, 1, c.data, c.method, 0, 2, c.blockPairs)}, advanced));
      ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
      ExpectSector(r.dump, 0, c.data, SectorState::Good);
      // The advanced form is named by its LZHUF stream whatever the sector encoding; the plain
      // form names raw data "none" and the other encodings "run-length".
      EXPECT_EQ(r.dump.Facts.Compression, advanced ? "advanced (LZHUF)" : c.method == TTd0Method::Raw ? "none" : "run-length")
          << c.what;
    }
  }
}

TEST(TelediskImage, FlagsBecomeSectorStatesAndCounts) {
  // Track 0 of a 160 KB disk, sectors out of order; sector 6 is left out.
  const TRead r = Read(OneTrackFile({
      fixtures::Td0Sector(0, 0, 3, Sector(0x33), TTd0Method::Raw),
      fixtures::Td0Sector(0, 0, 1, Sector(0x11), TTd0Method::RunLength, 0x02),         // data with a CRC error
      fixtures::Td0Sector(0, 0, 2, Sector(0x22), TTd0Method::Pattern, 0x04),           // deleted-data mark
      fixtures::Td0Sector(0, 0, 4, Sector(0x44), TTd0Method::Raw, 0x06),               // both
      fixtures::Td0Sector(0, 0, 5, Sector(0x55), TTd0Method::Raw, 0x10),               // skipped by DOS allocation
      fixtures::Td0Sector(0, 0, 7, Sector(0x77), TTd0Method::Raw, 0x20),               // an ID without data
      fixtures::Td0Sector(0, 0, 3, Sector(0x99), TTd0Method::Raw, 0x01),               // duplicate: the first stays
      fixtures::Td0Sector(0, 0, 100, Sector(0xAA), TTd0Method::Raw, 0x40),             // data without an ID
      fixtures::Td0Sector(0, 0, 8, Sector(0x88), TTd0Method::Raw),
  }));
  ASSERT_TRUE(r.ok) << r.error;
  const TArchiveDump& d = r.dump;
  // 40 x 1 x 8 = 320 sectors of 512 bytes, 163,840.
  EXPECT_EQ(d.Raw.size(), 163840u);
  ASSERT_EQ(d.States.size(), 320u);
  // Sector numbers start at 1, so sector n goes to lba n - 1; the CRC-error flag makes lba 0 Bad
  // though its data is kept.
  ExpectSector(d, 0, Sector(0x11), SectorState::Bad);
  // The deleted-data mark alone leaves the sector Good; it is only counted.
  ExpectSector(d, 1, Sector(0x22), SectorState::Good);
  ExpectSector(d, 2, Sector(0x33), SectorState::Good);
  ExpectSector(d, 3, Sector(0x44), SectorState::Bad);
  ExpectSector(d, 4, Sector(0x00), SectorState::NotTried);
  // Sectors flagged 0x10 and 0x20 and the absent sector 6 all stay zero and NotTried.
  ExpectSector(d, 5, Sector(0x00), SectorState::NotTried);
  ExpectSector(d, 6, Sector(0x00), SectorState::NotTried);
  ExpectSector(d, 7, Sector(0x88), SectorState::Good);
  ExpectSector(d, 8, Sector(0x00), SectorState::NotTried);  // cylinder 1: not in the file
  // Sector 8 of cylinder 39, put there by OneTrackFile.
  ExpectSector(d, 319, Sector(0x39), SectorState::Good);
  // Bad: sectors 1 and 4; deleted: sectors 2 and 4.
  EXPECT_EQ(d.Facts.BadSectors, 2u);
  EXPECT_EQ(d.Facts.DeletedSectors, 2u);
  // Six sectors carry data, 1, 2, 3, 4 and 8 of track 0 and the one on cylinder 39; the duplicate
  // and the sector numbered 100 add none.
  EXPECT_EQ(d.Facts.MissingSectors, 320u - 6u);
  EXPECT_EQ(d.Facts.Cylinders, 40u);
  EXPECT_EQ(d.Facts.Heads, 1u);
  EXPECT_EQ(d.Facts.SectorsPerTrack, 8u);
}

TEST(TelediskImage, DataThatDoesNotMatchItsCheckValueIsBad) {
  TBytes sector = fixtures::Td0Sector(0, 0, 1, Sector(0x11), TTd0Method::Raw);
  // Flipping one byte of the record makes it disagree with its check value; the data still reaches
  // the dump, but the sector is Bad.
  sector[5] ^= 0xFF;
  const TRead r = Read(OneTrackFile({sector}));
  ASSERT_TRUE(r.ok) << r.error;
  ExpectSector(r.dump, 0, Sector(0x11), SectorState::Bad);
}

TEST(TelediskImage, HeaderAndCommentGiveTheFacts) {
  // Year 89 is 1989 and month 11 counts from 0, so these bytes give 1989-12-31T23:59:58.
  const uint8_t date[6] = {89, 11, 31, 23, 59, 58};
  TBytes file = fixtures::Td0Header(false, 21, true, 1);
  // The comment's inner NUL becomes a line break and its trailing NULs are dropped, as the
  // expected "Disk one\nof two" shows.
  Append(file, fixtures::Td0Comment(date, std::string("Disk one\0of two\0\0", 17)));
  const TBytes rest = OneTrackFile({fixtures::Td0Sector(0, 0, 1, Sector(1), TTd0Method::Raw)});
  // Skips the one-track file's 12-byte header and appends its records after the comment.
  file.insert(file.end(), rest.begin() + 12, rest.end());
  for (bool advanced : {false, true}) {
    const TRead r = Read(advanced ? fixtures::Td0Advanced(file) : file);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.dump.Facts.Format, TArchiveFormat::Td0);
    // Version byte 21 reads as "2.1".
    EXPECT_EQ(r.dump.Facts.Version, "2.1");
    EXPECT_EQ(r.dump.Facts.Date, "1989-12-31T23:59:58");
    EXPECT_EQ(r.dump.Facts.Comment, "Disk one\nof two");
  }
}

TEST(TelediskImage, RecognisesTheSignatureWithItsCheckValue) {
  TBytes damaged = fixtures::Td0Header(false);
  // The header's check value no longer matches, so the signature alone is not enough.
  damaged[5] ^= 1;
  struct Case {
    const char* what;
    TBytes bytes;
    bool yes;
  } cases[] = {
      {"normal", fixtures::Td0Header(false), true},
      {"advanced", fixtures::Td0Header(true), true},
      {"check value wrong", damaged, false},
      {"eleven bytes", [] { TBytes h = fixtures::Td0Header(false); h.pop_back(); return h; }(), false},
      {"other signature", [] { TBytes h = fixtures::Td0Header(false); h[1] = 'd'; return h; }(), false},
      {"empty", TBytes(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(LooksLikeTd0(c.bytes.data(), c.bytes.size()), c.yes) << c.what;
}

// Each hostile file is refused with a message holding the given words.
TEST(TelediskImage, HostileFilesAreRefusedWithAReason) {
  const TBytes good = OneTrackFile({fixtures::Td0Sector(0, 0, 1, Sector(1), TTd0Method::Raw)});
  const TBytes advancedGood = fixtures::Td0Advanced(good);
  auto oneTrack = [](const TBytes& sector) { return OneTrackFile({sector}); };
  // Sets one header byte and recomputes the check value over the first 10 bytes, stored low byte
  // first at 10 and 11, so only the changed field can be the reason for refusal.
  auto withHeader = [](TBytes file, size_t at, uint8_t value) {
    file[at] = value;
    const uint16_t crc = fixtures::Td0Crc(file.data(), 10);
    file[10] = static_cast<uint8_t>(crc);
    file[11] = static_cast<uint8_t>(crc >> 8);
    return file;
  };
  // Two literal fragments of 200 bytes, then a run of 100 pairs: 600 bytes for a 512-byte sector.
  TBytes overflow = {2};
  // The leading 2 selects run-length, as the first byte selects the encoding in the cases below;
  // each pass adds a 200-byte literal fragment.
  for (int i = 0; i < 2; ++i) {
    Append(overflow, {0, 200});
    overflow.resize(overflow.size() + 200, 0x42);
  }
  // 100 repeats of the pair 42 42 make 200 bytes, for 400 + 200 = 600.
  Append(overflow, {1, 100, 0x42, 0x42});
  TBytes stuck = advancedGood;  // an advanced stream whose bytes after the header never reach the end mark
  // Keeps the 12-byte header and replaces the stream with the compression of 1 MiB of zeros.
  stuck.resize(12);
  Append(stuck, fixtures::LzhufEncode(TBytes(1 << 20, 0x00)));
  TBytes corrupt = advancedGood;
  // One byte flipped in the middle of the stream; the message need only mention a track.
  corrupt[corrupt.size() / 2] ^= 0x5A;
  TBytes longComment = fixtures::Td0Header(false, 21, true);
  // The comment header claims 65535 bytes where only one byte follows.
  Append(longComment, {0x00, 0x00, 0xFF, 0xFF, 89, 0, 1, 0, 0, 0, 'a'});
  TBytes endless = fixtures::Td0Header(false, 21, false, 1);
  // 1100 empty track headers, past the 1024 tracks the message names.
  for (int i = 0; i < 1100; ++i) Append(endless, fixtures::Td0TrackHeader(0, 0, 0));
  // Among the cases, one file is cut 12 + 4 + 6 + 100 bytes in: header, track header, sector
  // header and 100 bytes of the sector's data.
  struct Case {
    const char* what;
    TBytes bytes;
    const char* words;
  } cases[] = {
      {"truncated header", TBytes(good.begin(), good.begin() + 11), "shorter than a Teledisk header"},
      {"bad header check value", [&] { TBytes b = good; b[8] ^= 1; return b; }(), "header's check value"},
      {"not Teledisk", TBytes(512, 0xF6), "signature"},
      {"LZW of 1.x", withHeader(advancedGood, 4, 15), "Teledisk 1.x advanced compression (LZW) is not supported"},
      {"second volume", withHeader(good, 2, 1), "volume 2"},
      {"sector count past the file", TBytes(good.begin(), good.begin() + 12 + 4 + 6 + 100), "track 0 (cylinder 0, head 0): the file ends"},
      {"no end mark", TBytes(good.begin(), good.end() - 1), "end-of-image mark"},
      {"size code 7 with data", oneTrack(fixtures::Td0Sector(0, 0, 1, TBytes(16384, 7), TTd0Method::Raw, 0, 7)),
       "track 0 (cylinder 0, head 0): sector 1 has size code 7 (16384 bytes), not 512"},
      {"256-byte sectors", oneTrack(fixtures::Td0Sector(0, 0, 1, TBytes(256, 1), TTd0Method::Raw, 0, 1)), "256 bytes"},
      {"fragments that overflow the sector",
       oneTrack(fixtures::Td0SectorWithBlock(0, 0, 1, overflow, Sector(0x42))), "more than 512"},
      {"fragments that fall short", oneTrack(fixtures::Td0SectorWithBlock(0, 0, 1, {2, 1, 100, 0xAB, 0xCD}, Sector(0))),
       "makes 200 bytes"},
      {"fragment cut off", oneTrack(fixtures::Td0SectorWithBlock(0, 0, 1, {2, 0, 10, 1, 2}, Sector(0))), "ends inside a fragment"},
      {"raw data short", oneTrack(fixtures::Td0SectorWithBlock(0, 0, 1, {0, 1, 2, 3}, Sector(0))), "3 bytes, not 512"},
      {"unknown encoding", oneTrack(fixtures::Td0SectorWithBlock(0, 0, 1, {3, 0}, Sector(0))), "unknown encoding 3"},
      {"sector 0", oneTrack(fixtures::Td0Sector(0, 0, 0, Sector(0), TTd0Method::Raw)), "numbered from 1"},
      {"duplicate without its mark",
       OneTrackFile({fixtures::Td0Sector(0, 0, 1, Sector(1), TTd0Method::Raw), fixtures::Td0Sector(0, 0, 1, Sector(2), TTd0Method::Raw)}),
       "sector 1 is recorded twice"},
      {"corrupt advanced stream", corrupt, "track"},
      {"advanced stream that never ends", stuck, "more than 1024 tracks"},
      {"comment length past the file", longComment, "comment, which says it is 65535 bytes long"},
      {"track header check value", [&] { TBytes b = good; b[12 + 3] ^= 1; return b; }(), "track header's check value"},
      {"head 2", [] {
         // A track on head 2 is refused even though it holds no sectors.
         TBytes f = fixtures::Td0Header(false);
         Append(f, fixtures::Td0TrackHeader(0, 0, 2));
         f.push_back(fixtures::Td0EndOfImage);
         return f;
       }(), "track 0 (cylinder 0, head 2): a floppy has heads 0 and 1 only"},
      {"no sectors", [] { TBytes f = fixtures::Td0Header(false); f.push_back(fixtures::Td0EndOfImage); return f; }(), "no sectors"},
      {"tracks without end", endless, "more than 1024 tracks"},
      {"19 sectors a track", [] {
         // One track holding sector 19 gives a 1 x 1 x 19 geometry, which no PC format has.
         TBytes f = fixtures::Td0Header(false);
         Append(f, fixtures::Td0TrackHeader(1, 0, 0));
         Append(f, fixtures::Td0Sector(0, 0, 19, Sector(0), TTd0Method::Raw));
         f.push_back(fixtures::Td0EndOfImage);
         return f;
       }(), "geometry 1 x 1 x 19 (cylinders x heads x sectors a track) is no PC floppy format"},
  };
  for (const Case& c : cases) {
    const TRead r = Read(c.bytes);
    EXPECT_FALSE(r.ok) << c.what;
    // Each message must contain the case's words, not merely be non-empty.
    EXPECT_NE(r.error.find(c.words), std::string::npos) << c.what << ": " << r.error;
  }
}

TEST(TelediskImage, AdvancedRecordsAreHeldToTheLimitGiven) {
  const TBytes normal = OneTrackFile({fixtures::Td0Sector(0, 0, 1, Noise(3), TTd0Method::Raw)});
  const TBytes advanced = fixtures::Td0Advanced(normal);
  const size_t records = normal.size() - 12;  // the header is never compressed
  TArchiveDump dump;
  std::string error;
  // The limit is the length of the plain records, so decoding exactly that many bytes is allowed.
  EXPECT_TRUE(ReadTd0ImageWithin(advanced.data(), advanced.size(), dump, error, records)) << error;
  ExpectSector(dump, 0, Noise(3), SectorState::Good);
  // One byte less is refused, and the message names the limit.
  EXPECT_FALSE(ReadTd0ImageWithin(advanced.data(), advanced.size(), dump, error, records - 1));
  EXPECT_NE(error.find("decodes to more than " + std::to_string(records - 1) + " bytes before the end-of-image mark"),
            std::string::npos)
      << error;
  // The plain form has no stream to hold: its records are the file's own bytes.
  EXPECT_TRUE(ReadTd0ImageWithin(normal.data(), normal.size(), dump, error, 16)) << error;
}

TEST(TelediskImage, LzhufStreamStopsAtItsLimitAndAtTheEndOfItsBytes) {
  const TBytes plain(100000, 'x');
  const TBytes packed = fixtures::LzhufEncode(plain);
  // 100,000 'x' bytes pack to under 5,000.
  EXPECT_LT(packed.size(), plain.size() / 20);
  std::vector<uint8_t> out;
  // The padding bits of the last byte may decode to one more literal or match.
  EXPECT_TRUE(LzhufDecodeAll(packed.data(), packed.size(), plain.size() + LzhufLookAhead + 1, out));
  ASSERT_GE(out.size(), plain.size());
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin()));
  // A 4096-byte limit stops the decode with exactly 4096 bytes out and a false result.
  EXPECT_FALSE(LzhufDecodeAll(packed.data(), packed.size(), 4096, out));
  EXPECT_EQ(out.size(), 4096u);
  // Half the packed bytes with a 16 MiB limit: the stream runs out of input long before its limit.
  TLzhufStream stream(packed.data(), packed.size() / 2, 1u << 24);
  uint8_t chunk[1000];
  size_t total = 0;
  // total adds each Read result, the last being 0, so it ends equal to every byte produced.
  for (size_t got = 1; got > 0; total += got) got = stream.Read(chunk, sizeof chunk);
  EXPECT_FALSE(stream.LimitReached());
  EXPECT_LT(total, plain.size());
  EXPECT_EQ(total, stream.Produced());
}

TEST(TelediskImage, LzhufRoundTripsTextNoiseAndLongRuns) {
  TBytes mixed;
  std::mt19937 random(7);
  for (int block = 0; block < 200; ++block) {
    const int kind = static_cast<int>(random() % 3);
    // Each of 200 blocks is up to 2999 bytes of noise, of "teledisk " repeated, or of zeros.
    const size_t length = random() % 3000;
    for (size_t i = 0; i < length; ++i)
      mixed.push_back(kind == 0 ? static_cast<uint8_t>(random()) : kind == 1 ? static_cast<uint8_t>("teledisk "[i % 9]) : 0);
  }
  // Besides the mixed blocks: empty input, a single byte and a 5000-byte run.
  for (const TBytes& plain : {mixed, TBytes(), TBytes(1, ' '), TBytes(5000, ' ')}) {
    const TBytes packed = fixtures::LzhufEncode(plain);
    std::vector<uint8_t> out;
    EXPECT_TRUE(LzhufDecodeAll(packed.data(), packed.size(), ArchiveFileLimit, out));
    // The padding of the last byte may decode to a few bytes more; the plain bytes come first.
    ASSERT_GE(out.size(), plain.size());
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin()));
  }
}

// libdsk is the oracle: its Teledisk files of mtools-made disks, and its reading of our
// advanced files.
class LibdskTelediskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Any missing program skips the test rather than failing it.
    for (const char* program : {"dsktrans", "mkfs.fat", "mcopy"})
      if (!testing::HaveProgram(program)) GTEST_SKIP() << program << " is needed (libdsk-utils, dosfstools, mtools)";
  }
  void RunOk(const std::vector<std::string>& argv) {
    const testing::TCommandResult r = RunCommand(argv);
    // A failed ASSERT here ends only RunOk, so its callers check HasFatalFailure.
    ASSERT_EQ(r.exitCode, 0) << argv[0] << ": " << r.err;
  }
  // A disk of sizeKb made by mkfs.fat, with a text file and a file of noise copied in by mtools.
  TBytes MtoolsDisk(unsigned sizeKb) {
    const std::string image = dir_ / "disk.img";
    // mkfs.fat -C creates the file and refuses one that already exists, and every case reuses
    // disk.img.
    testing::RemoveFile(image);
    // The size is given in kilobytes, with volume label TELEDISK.
    RunOk({"mkfs.fat", "-C", "-n", "TELEDISK", image, std::to_string(sizeKb)});
    std::string text;
    // 400 numbered lines of text.
    for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + " of the text file\n";
    testing::WriteFile(dir_ / "text.txt", TBytes(text.begin(), text.end()));
    TBytes noise;
    // 40 different noise sectors, 20,480 bytes that barely compress.
    for (uint32_t seed = 0; seed < 40; ++seed) Append(noise, Noise(seed));
    testing::WriteFile(dir_ / "noise.bin", noise);
    RunOk({"mcopy", "-i", image, dir_ / "text.txt", dir_ / "noise.bin", "::/"});
    return testing::ReadFile(image);
  }
  TScratchDir dir_;
};

TEST_F(LibdskTelediskTest, ItsFilesOfEveryPcSizeGiveTheRawDisk) {
  // libdsk takes the geometry from the boot sector, but the small single-density sizes it must be told.
  struct Case {
    unsigned sizeKb, cylinders, heads, perTrack;
    const char* libdskFormat;
  } cases[] = {{160, 40, 1, 8, "ibm160"}, {180, 40, 1, 9, "pcw180"}, {320, 40, 2, 8, "ibm320"},
               {360, 40, 2, 9, nullptr},  {720, 80, 2, 9, nullptr},  {1200, 80, 2, 15, nullptr},
               {1440, 80, 2, 18, nullptr}, {2880, 80, 2, 36, nullptr}};
  for (const Case& c : cases) {
    const TBytes raw = MtoolsDisk(c.sizeKb);
    // A failure inside MtoolsDisk's RunOk returns only from the helper, so the test stops here.
    if (HasFatalFailure()) return;
    std::vector<std::string> convert = {"dsktrans", "-itype", "raw", "-otype", "tele"};
    // -format is passed only for 160, 180 and 320 KB.
    if (c.libdskFormat) convert.insert(convert.end(), {"-format", c.libdskFormat});
    convert.insert(convert.end(), {dir_ / "disk.img", dir_ / "disk.td0"});
    RunOk(convert);
    const TBytes file = testing::ReadFile(dir_ / "disk.td0");
    EXPECT_TRUE(LooksLikeTd0(file.data(), file.size())) << c.sizeKb;
    const TRead r = Read(file);
    ASSERT_TRUE(r.ok) << c.sizeKb << ": " << r.error;
    EXPECT_TRUE(r.dump.Raw == raw) << c.sizeKb;
    // Every sector of libdsk's file reads as Good.
    EXPECT_EQ(r.dump.States, SectorStates(raw.size() / 512, SectorState::Good)) << c.sizeKb;
    EXPECT_EQ(r.dump.Facts.Cylinders, c.cylinders) << c.sizeKb;
    EXPECT_EQ(r.dump.Facts.Heads, c.heads) << c.sizeKb;
    EXPECT_EQ(r.dump.Facts.SectorsPerTrack, c.perTrack) << c.sizeKb;
  }
}

TEST_F(LibdskTelediskTest, OurAdvancedFilesReadAsTheirNormalFormHereAndInLibdsk) {
  for (unsigned sizeKb : {360u, 1440u}) {
    const TBytes raw = MtoolsDisk(sizeKb);
    if (HasFatalFailure()) return;
    RunOk({"dsktrans", "-itype", "raw", "-otype", "tele", dir_ / "disk.img", dir_ / "disk.td0"});
    const TBytes normal = testing::ReadFile(dir_ / "disk.td0");
    const TBytes advanced = fixtures::Td0Advanced(normal);
    // The advanced form must be smaller than libdsk's plain file.
    EXPECT_LT(advanced.size(), normal.size());
    const TRead r = Read(advanced);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.dump.Raw == raw) << sizeKb;
    EXPECT_EQ(r.dump.Facts.Compression, "advanced (LZHUF)");

    testing::WriteFile(dir_ / "advanced.td0", advanced);
    // libdsk must read our advanced file back to the same raw disk.
    RunOk({"dsktrans", "-itype", "tele", "-otype", "raw", dir_ / "advanced.td0", dir_ / "back.img"});
    EXPECT_TRUE(testing::ReadFile(dir_ / "back.img") == raw) << sizeKb;
  }
}

}  // namespace
}  // namespace dravik
