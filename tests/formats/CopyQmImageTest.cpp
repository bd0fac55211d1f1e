// The CopyQM reader against libdsk (its files of mtools-made disks of every size, and its reading of
// our own hand-made files), files that hold fewer cylinders than the disk, and hostile files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "author/DiskFormats.h"
#include "fixtures/CopyQmWriter.h"
#include "fixtures/HostileImages.h"
#include "formats/ArchiveImage.h"

namespace dravik {
namespace {

using fixtures::TBytes;
using fixtures::TCqmOptions;
using testing::RunCommand;
using testing::TScratchDir;
namespace CqmHeader = fixtures::CqmHeader;

// Writes value little-endian, low byte first.
void Put16(TBytes& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

bool Read(const TBytes& file, TArchiveDump& dump, std::string& error) {
  return ReadCqmImage(file.data(), file.size(), dump, error);
}

void RunOk(const std::vector<std::string>& argv) {
  const testing::TCommandResult result = RunCommand(argv);
  ASSERT_EQ(result.exitCode, 0) << argv[0] << ": " << result.err;
}

class CopyQmImageTest : public ::testing::Test {
 protected:
  // Skips without the libdsk and mtools tools, and turns off mtools' consistency checks for the
  // formats made below.
  void SetUp() override {
    if (!testing::HaveProgram("dsktrans") || !testing::HaveProgram("mformat") || !testing::HaveProgram("mcopy"))
      GTEST_SKIP() << "libdsk's dsktrans and mtools are needed (test.sh installs them)";
    testing::SetEnvironment("MTOOLS_SKIP_CHECK", "1");
  }

  // mformat's disk of a size with three files copied in: text, a repeating pattern and bytes
  // with no runs, so that the body holds runs of both kinds.
  TBytes MtoolsDisk(const TDiskFormat& format) {
    const std::string image = dir_ / ("disk" + std::to_string(format.SizeKb) + ".img");
    const uint16_t spt = format.Boot.SectorsPerTrack;
    // The cylinder count follows from the boot fields, e.g. 2880 / 18 / 2 = 80 for 1440 KB.
    const uint32_t cylinders = format.Boot.TotalSectors / spt / format.Boot.Heads;
    RunOk({"mformat", "-C", "-i", image, "-t", std::to_string(cylinders), "-h", std::to_string(format.Boot.Heads),
           "-s", std::to_string(spt), "::"});
    std::string text;
    for (int line = 0; line < 400; ++line) text += "line " + std::to_string(line) + " of a text file\r\n";
    testing::WriteFile(dir_ / "TEXT.TXT", TBytes(text.begin(), text.end()));
    TBytes pattern(20000);
    // i / 700 changes every 700 bytes, so the file is long runs of equal bytes.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i / 700);
    testing::WriteFile(dir_ / "PATTERN.BIN", pattern);
    TBytes noise(30000);
    uint32_t state = format.SizeKb;
    // A linear congruential sequence seeded with the size in KB. Its upper bits give each format
    // different bytes that seldom repeat.
    for (uint8_t& b : noise) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 16);
    testing::WriteFile(dir_ / "NOISE.BIN", noise);
    RunOk({"mcopy", "-i", image, dir_ / "TEXT.TXT", dir_ / "PATTERN.BIN", dir_ / "NOISE.BIN", "::"});
    return testing::ReadFile(image);
  }

  // libdsk's conversion of one file into another type.
  TBytes Dsktrans(const std::string& from, const std::string& to, const TBytes& bytes,
                  const std::vector<std::string>& extra = {}) {
    const std::string in = dir_ / ("in." + from), out = dir_ / ("out." + to);
    testing::WriteFile(in, bytes);
    std::vector<std::string> argv = {"dsktrans", "-itype", from, "-otype", to};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {in, out});
    const testing::TCommandResult result = RunCommand(argv);
    // Shows at most the last 300 characters of libdsk's errors. For a 120-character error,
    // max(120, 300) - 300 = 0, so all of it is shown.
    EXPECT_EQ(result.exitCode, 0) << result.err.substr(std::max<size_t>(result.err.size(), 300) - 300);
    // Returns empty on failure, which the callers' checks then catch.
    return result.exitCode == 0 ? testing::ReadFile(out) : TBytes();
  }

  TScratchDir dir_;
};

// For every known format, a file written by libdsk must read back to the exact raw disk, with
// every sector Good, no missing sectors, the given comment and a geometry whose product is the
// boot record's total.
TEST_F(CopyQmImageTest, LibdskFilesOfEverySizeGiveTheirDiskExactly) {
  for (const TDiskFormat& format : DiskFormats()) {
    SCOPED_TRACE(std::to_string(format.SizeKb) + " KB");
    const TBytes raw = MtoolsDisk(format);
    const TBytes file = Dsktrans("raw", "copyqm", raw, {"-comment", "disk of " + std::to_string(format.SizeKb)});
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(LooksLikeCqm(file.data(), file.size()));
    TArchiveDump dump;
    std::string error;
    ASSERT_TRUE(Read(file, dump, error)) << error;
    EXPECT_TRUE(dump.Raw == raw) << "the dump differs from the disk";
    EXPECT_EQ(dump.States, SectorStates(raw.size() / 512, SectorState::Good));
    EXPECT_EQ(dump.Facts.Format, TArchiveFormat::Cqm);
    EXPECT_EQ(dump.Facts.Comment, "disk of " + std::to_string(format.SizeKb));
    EXPECT_EQ(dump.Facts.Compression, "run-length");
    EXPECT_EQ(dump.Facts.Cylinders * dump.Facts.Heads * dump.Facts.SectorsPerTrack,
              static_cast<uint32_t>(format.Boot.TotalSectors));
    EXPECT_EQ(dump.Facts.SectorsPerTrack, static_cast<uint32_t>(format.Boot.SectorsPerTrack));
    EXPECT_EQ(dump.Facts.MissingSectors, 0u);
    // 19 characters is the "YYYY-MM-DDTHH:MM:SS" form.
    EXPECT_EQ(dump.Facts.Date.size(), 19u) << "libdsk stamps its files with the time they were written";
  }
}

// The writer's runs (short literals that split often, long repeats, or literals only) read by
// libdsk: its dump and ours are the disk, which holds our reading of the format to another's.
TEST_F(CopyQmImageTest, HandMadeFilesReadAsLibdskReadsThem) {
  struct TEncoding {
    const char* name;
    size_t longestLiteral;
    size_t shortestRepeat;
  };
  // A shortest repeat of 1 << 20 is longer than any disk, so "literals only" emits no repeat runs.
  // A longest literal of 5 makes literal runs split often.
  const TEncoding encodings[] = {{"short literals", 5, 3}, {"long runs", 32767, 3}, {"literals only", 32767, 1u << 20}};
  for (uint16_t sizeKb : {360, 1440, 1680}) {
    const TDiskFormat& format = *FindDiskFormat(sizeKb);
    const TBytes raw = MtoolsDisk(format);
    for (const TEncoding& encoding : encodings) {
      SCOPED_TRACE(std::to_string(sizeKb) + " KB, " + encoding.name);
      TCqmOptions options;
      options.longestLiteral = encoding.longestLiteral;
      options.shortestRepeat = encoding.shortestRepeat;
      options.comment = "hand-made";
      const TBytes file = fixtures::WriteCopyQm(raw, format.Boot.SectorsPerTrack, format.Boot.Heads, options);
      const TBytes theirs = Dsktrans("copyqm", "raw", file);
      TArchiveDump dump;
      std::string error;
      ASSERT_TRUE(Read(file, dump, error)) << error;
      EXPECT_TRUE(theirs == raw) << "libdsk reads the hand-made file as another disk";
      EXPECT_TRUE(dump.Raw == theirs) << "our dump differs from libdsk's";
      EXPECT_EQ(dump.Facts.Comment, "hand-made");
    }
  }
}

// The date and time of the header, the comment as stored, no version (the header has none).
TEST(CopyQmFactsTest, HeaderFactsAsTheHeaderGivesThem) {
  // 368640 bytes is 40 cylinders × 2 heads × 9 sectors × 512, the 360 KB disk written below with 9
  // and 2.
  const TBytes raw(368640, 0xF6);
  struct TCase {
    uint16_t date, time;
    const char* text;
  };
  // Date and time are packed in the DOS layout: (year - 1980) << 9 | month << 5 | day and hour <<
  // 11 | minute << 5 | seconds / 2, so 29 reads back as 58 seconds. A zero date (month 0) and
  // month 13 both give an empty date.
  const TCase cases[] = {
      {static_cast<uint16_t>((1994 - 1980) << 9 | 7 << 5 | 21), static_cast<uint16_t>(13 << 11 | 45 << 5 | 29),
       "1994-07-21T13:45:58"},
      {0, 0, ""},
      {static_cast<uint16_t>(13 << 5 | 1), 0, ""},  // month 13
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    TCqmOptions options;
    options.date = c.date;
    options.time = c.time;
    // The explicit length 21 keeps the embedded zero byte. The comment must come back unchanged,
    // CR, LF and zero included.
    options.comment = std::string("two\r\nlines\0and a zero", 21);
    TArchiveDump dump;
    std::string error;
    ASSERT_TRUE(Read(fixtures::WriteCopyQm(raw, 9, 2, options), dump, error)) << error;
    EXPECT_EQ(dump.Facts.Date, c.text);
    EXPECT_EQ(dump.Facts.Comment, options.comment);
    EXPECT_EQ(dump.Facts.Version, "");
    EXPECT_EQ(dump.Facts.BadSectors + dump.Facts.DeletedSectors, 0u);
    EXPECT_TRUE(dump.Raw == raw);
  }
}

// A disk of 1.44 MB whose sectors hold their own numbers: a sector out of place shows.
TBytes NumberedDisk() {
  // 2880 sectors of 512 bytes. The first two bytes of each sector hold its number, low byte first
  // (sector 300 starts 0x2C 0x01). The rest is i % 251, whose period is not a multiple of 512, so
  // it shifts from sector to sector.
  TBytes raw(2880 * 512);
  for (size_t i = 0; i < raw.size(); ++i)
    raw[i] = static_cast<uint8_t>(i % 512 < 2 ? (i / 512) >> (8 * (i % 512)) : i % 251);
  return raw;
}

// Each cylinder is 18 × 2 = 36 sectors. The stored cylinders must match the disk and the rest must
// be zero bytes marked NotTried and counted as missing, while the reported cylinder count stays
// the disk's 80.
TEST(CopyQmShortFileTest, CylindersNotStoredAreZerosAndNotTried) {
  const TBytes raw = NumberedDisk();
  for (int stored : {0, 1, 20, 79, 80}) {
    SCOPED_TRACE(std::to_string(stored) + " cylinders stored");
    TCqmOptions options;
    options.cylindersStored = stored;
    TArchiveDump dump;
    std::string error;
    ASSERT_TRUE(Read(fixtures::WriteCopyQm(raw, 18, 2, options), dump, error)) << error;
    const size_t storedSectors = static_cast<size_t>(stored) * 36;
    ASSERT_EQ(dump.Raw.size(), raw.size());
    EXPECT_TRUE(std::equal(raw.begin(), raw.begin() + storedSectors * 512, dump.Raw.begin()));
    EXPECT_TRUE(std::all_of(dump.Raw.begin() + storedSectors * 512, dump.Raw.end(), [](uint8_t b) { return b == 0; }));
    ASSERT_EQ(dump.States.size(), 2880u);
    EXPECT_EQ(std::count(dump.States.begin(), dump.States.begin() + storedSectors, SectorState::Good),
              static_cast<std::ptrdiff_t>(storedSectors));
    EXPECT_EQ(std::count(dump.States.begin() + storedSectors, dump.States.end(), SectorState::NotTried),
              static_cast<std::ptrdiff_t>(2880 - storedSectors));
    EXPECT_EQ(dump.Facts.MissingSectors, 2880 - storedSectors);
    EXPECT_EQ(dump.Facts.Cylinders, 80u);
  }
}

// Where the boot parameters' copy gives the disk's size: the 16-bit total, else the 32-bit one,
// else CopyQM's own count of cylinders.
TEST(CopyQmGeometryTest, TheSizeComesFromTheFirstFieldThatGivesIt) {
  const TBytes raw = NumberedDisk();
  struct TCase {
    const char* name;
    uint16_t total;
    uint32_t large;
    uint8_t cylindersOnDisk;
  };
  const TCase cases[] = {{"16-bit total", 2880, 0, 0}, {"32-bit total", 0, 2880, 0}, {"cylinders on disk", 0, 0, 80}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TBytes file = fixtures::WriteCopyQm(raw, 18, 2);
    // Each case sets one size field and zeroes the others, so only the chosen field can give 2880
    // sectors = 80 cylinders of 36.
    Put16(file, CqmHeader::TotalSectors, c.total);
    for (int i = 0; i < 4; ++i) file[CqmHeader::TotalSectorsLarge + i] = static_cast<uint8_t>(c.large >> (8 * i));
    file[CqmHeader::CylindersOnDisk] = c.cylindersOnDisk;
    // The edits change the header's byte sum, so the header is sealed again before reading.
    fixtures::SealCqmHeader(file);
    TArchiveDump dump;
    std::string error;
    ASSERT_TRUE(Read(file, dump, error)) << error;
    EXPECT_EQ(dump.Facts.Cylinders, 80u);
    EXPECT_TRUE(dump.Raw == raw);
  }
}

// Each hostile file is refused with a message that says what was found and where; none of them
// reads out of bounds (the sanitizer build), and only a sound header is taken as CopyQM at all.
TEST(CopyQmHostileTest, EachIsRefusedWithWhatAndWhere) {
  struct TExpected {
    bool looksLikeCqm;
    const char* message;
  };
  const std::map<std::string, TExpected> expected = {
      {"cqm-truncated-header.cqm", {false, "CopyQM header: the file has 100 bytes, the header 133"}},
      {"cqm-no-signature.cqm", {false, "CopyQM header: no signature"}},
      {"cqm-bad-checksum.cqm", {false, "CopyQM header: its bytes sum to 64 (modulo 256), not 0"}},
      {"cqm-no-heads.cqm", {true, "CopyQM header: 0 heads and 18 sectors per track"}},
      {"cqm-no-sectors.cqm", {true, "CopyQM header: 2 heads and 0 sectors per track"}},
      {"cqm-sector-size-256.cqm", {true, "CopyQM header: sector size 256, not 512"}},
      {"cqm-no-pc-format.cqm", {true, "CopyQM header: 80 cylinders x 2 heads x 16 sectors is no PC floppy format"}},
      {"cqm-part-of-a-cylinder.cqm",
       {true, "CopyQM header: 2881 sectors are not whole cylinders of 2 heads x 18 sectors"}},
      {"cqm-more-stored-than-the-disk.cqm", {true, "CopyQM header: 81 cylinders stored, the disk has 80"}},
      {"cqm-comment-past-the-end.cqm",
       {true, "CopyQM comment: 60000 bytes at offset 133 run past the end of the file (36868 bytes left)"}},
      {"cqm-last-literal-cut-short.cqm",
       {true, "CopyQM body: the run of 4097 literal bytes at offset 32902 runs past the end of the file (4094 "
              "bytes left)"}},
      {"cqm-literal-count-past-the-end.cqm",
       {true, "CopyQM body: the run of 30000 literal bytes at offset 133 runs past the end of the file (100 bytes "
              "left)"}},
      {"cqm-repeat-without-its-byte.cqm",
       {true, "CopyQM body: the run of 32768 repeated bytes at offset 133 runs past the end of the file (0 bytes "
              "left)"}},
      {"cqm-count-cut-short.cqm", {true, "CopyQM body: the count at offset 37001 is cut short by the end of the file"}},
      {"cqm-run-past-the-stored-cylinders.cqm",
       {true, "CopyQM body: the run at offset 37001 decodes past the 2 cylinders stored (to byte 36865 of 36864)"}},
      {"cqm-body-ends-early.cqm",
       {true, "CopyQM body: the file ends after 16384 bytes of the disk (in cylinder 0, head 1), the 2 cylinders "
              "stored need 36864"}},
  };
  const std::vector<fixtures::THostileImage> files = fixtures::HostileCqmFiles();
  // Equal counts plus the lookup below tie each fixture to exactly one expected entry.
  EXPECT_EQ(files.size(), expected.size());
  for (const fixtures::THostileImage& file : files) {
    SCOPED_TRACE(file.name);
    const auto it = expected.find(file.name);
    ASSERT_NE(it, expected.end());
    // Only the three files with a broken header (truncated, unsigned, bad checksum) are not taken
    // as CopyQM. The rest are recognised and then refused while reading.
    EXPECT_EQ(LooksLikeCqm(file.bytes.data(), file.bytes.size()), it->second.looksLikeCqm);
    TArchiveDump dump;
    std::string error;
    EXPECT_FALSE(Read(file.bytes, dump, error));
    // A substring match, so the error may carry more context around the expected text.
    EXPECT_NE(error.find(it->second.message), std::string::npos) << error;
  }
}

TEST(CopyQmHostileTest, AFileLargerThanAnyFloppysImageIsNotRead) {
  TBytes file = fixtures::WriteCopyQm(NumberedDisk(), 18, 2);
  // Padding one byte past the limit makes the file too large, so it is refused by its size.
  file.resize(ArchiveFileLimit + 1);
  TArchiveDump dump;
  std::string error;
  EXPECT_FALSE(Read(file, dump, error));
  EXPECT_NE(error.find("more than any floppy's image"), std::string::npos) << error;
}

}  // namespace
}  // namespace dravik
