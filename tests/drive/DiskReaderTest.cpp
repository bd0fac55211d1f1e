// The disk reader over a simulated drive: chunks and progress, the size learned from the boot
// sector, bad sectors with retry, repair and zeros, stops, and drives that fail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <set>

#include "TestSupport.h"
#include "drive/SectorErrorLog.h"
#include "fixtures/SimulatedDrive.h"
#include "platform/WorkFolder.h"
#include "rescue/SectorStateRecorder.h"

namespace dravik {
namespace {

using fixtures::TSimulatedDisk;

// Tests the disk reader (TFloppyImg::ReadDisk and LoadImage) against a simulated drive, checking
// which transfers it made, which progress reports and error calls it issued, and the bytes of the
// image file it wrote. The fixture builds a fresh TSimulatedDisk and wires the image's drive
// factory, progress callback and message pump to record into member vectors. Read installs an
// error handler that applies GoesOnAfterSectorError, or stops at a chosen sector, then closes the
// returned handle and loads the image file into written_. Two SectorStateRecorder subclasses hook
// checkpoints to check that the sector map never claims sectors the image file does not yet hold,
// and to log the map as it stands when the first transfer is made.
struct TProgress {
  int32_t pos, max;
  bool read;
  bool operator==(const TProgress&) const = default;
};


// SetUp can be called again inside a test, so every recording member is cleared there, not just in
// the constructor.
class DiskReaderTest : public ::testing::Test {
 protected:
  // Also run again inside a test, for a fresh disk and fresh records.
  void SetUp() override {
    progress_.clear();
    errors_.clear();
    codes_.clear();
    texts_.clear();
    pumped_ = 0;
    // The fixture shares the disk with the drive factory so that tests can set bad sectors and
    // medium contents, and afterwards count opens, closes and transfers.
    disk_ = std::make_shared<TSimulatedDisk>();
    image_.MakeDrive = fixtures::SimulatedDriveFactory(disk_);
    // Each progress report is recorded as (chunk done, chunk count, read). A 1.44 MB read gives
    // {1,24} through {24,24}; a stop at sector 0 gives only {0,24}.
    image_.DiskIOCallBack = [this](TFloppyImg*, int32_t pos, int32_t max, bool read) {
      progress_.push_back({pos, max, read});
    };
    image_.ProcessMessages = [this] { ++pumped_; };
  }
  // Reads with the window's rule for going on, stopping at `stopAt` whatever the status.
  bool Read(char drive = 'a', int64_t stopAt = -1) {
    // The handler is reinstalled on each call because it captures stopAt. Setting goOn false makes
    // the reader end the read there.
    image_.OnErro = [this, stopAt](TFloppyImg*, uint32_t sector, uint32_t code, const std::string& text, bool& goOn) {
      errors_.push_back(sector);
      codes_.push_back(code);
      texts_.push_back(text);
      goOn = GoesOnAfterSectorError(code) && static_cast<int64_t>(sector) != stopAt;
    };
    // ReadDisk hands back the open image file through `file` even when it fails, so it is closed
    // here before the file is read back.
    THandle file = NoHandle;
    const bool result = image_.ReadDisk(file, drive);
    CloseHandle(file);
    written_ = testing::ReadFile(image_.TempImagePath);
    return result;
  }
  // This slices sector s out of the read-back image. The caller must make sure written_ holds at
  // least s+1 sectors.
  std::vector<uint8_t> Sector(uint32_t s) const {
    return {written_.begin() + s * 512, written_.begin() + (s + 1) * 512};
  }

  std::shared_ptr<TSimulatedDisk> disk_;
  TFloppyImg image_;
  std::vector<TProgress> progress_;
  std::vector<uint32_t> errors_;
  std::vector<uint32_t> codes_;
  std::vector<std::string> texts_;
  std::vector<uint8_t> written_;
  int pumped_ = 0;
};

// 2880 sectors at 120 per chunk make 24 transfers, 24 progress reports and 24 message pumps. Each
// transfer has exactly one pump.
TEST_F(DiskReaderTest, ReadsASoundDiskInTwentyFourChunks) {
  disk_->medium = fixtures::PatternedDisk(2880, 0xF0, 2880);
  EXPECT_TRUE(Read());
  EXPECT_TRUE(written_ == disk_->medium);
  EXPECT_EQ(image_.TempImagePath, InWorkFolder(image_.WorkDir, "a.img"));
  ASSERT_EQ(progress_.size(), 24u);
  for (int32_t i = 0; i < 24; ++i) EXPECT_EQ(progress_[static_cast<size_t>(i)], (TProgress{i + 1, 24, true}));
  EXPECT_EQ(disk_->transfers.size(), 24u);
  EXPECT_EQ(pumped_, 24);
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(disk_->opens, 1);
  EXPECT_EQ(disk_->closes, 1);
  EXPECT_EQ(uint32_t{image_.Boot.SectorCount}, 2880u);
}

// Each case builds a boot sector with the given media byte and 16-bit or 32-bit count. It then
// checks the chunk count, the image length, and that no transfer crosses the real medium. Example:
// 3444 sectors / 120 rounds up to 29 chunks.
TEST_F(DiskReaderTest, LearnsTheSizeFromTheBootSector) {
  struct Case {
    const char* what;
    uint32_t mediumSectors;
    uint8_t media;
    uint16_t totalSectors;
    uint32_t sectorCount;
    int32_t chunks;
    uint32_t imageSectors;
    size_t errors;
  } cases[] = {
      {"1.72 MB, media F0", 3444, 0xF0, 3444, 0, 29, 3444, 0},
      {"32-bit count", 1440, 0xF0, 0, 1440, 12, 1440, 0},
      // Taken as 2880 sectors, of which the medium holds 1440: the rest is absent, never read,
      // and zeros in the image.
      {"media F9 of no standard format: read as 2880", 1440, 0xF9, 1440, 0, 24, 2880, 0},
      {"more than the medium holds", 2880, 0xF0, 3000, 0, 25, 3000, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    disk_->medium = fixtures::PatternedDisk(c.mediumSectors, c.media, c.totalSectors, c.sectorCount);
    EXPECT_TRUE(Read()) << c.what;
    EXPECT_EQ(progress_.front(), (TProgress{1, c.chunks, true})) << c.what;
    EXPECT_EQ(progress_.back(), (TProgress{c.chunks, c.chunks, true})) << c.what;
    EXPECT_EQ(written_.size(), c.imageSectors * 512u) << c.what;
    EXPECT_EQ(errors_.size(), c.errors) << c.what;
    EXPECT_TRUE(std::equal(disk_->medium.begin(), disk_->medium.end(), written_.begin())) << c.what;
    // Even when the boot sector claims more sectors than exist, every transfer must end at or
    // before the medium's last sector.
    for (const auto& t : disk_->transfers) EXPECT_LE(t.first + t.count, c.mediumSectors) << c.what;
  }
  // A boot sector that names a standard format by media byte, size and geometry gives its size: a
  // 720 KB disk is a 720 KB image, not a 1.44 MB one padded with zeros that no loader takes.
  struct Standard {
    uint8_t media;
    uint16_t sectors, sectorsPerTrack, heads;
    int32_t chunks;
  } standards[] = {{0xF9, 1440, 9, 2, 12}, {0xF9, 2400, 15, 2, 20}, {0xFD, 720, 9, 2, 6}, {0xFE, 320, 8, 1, 3}};
  for (const Standard& c : standards) {
    SetUp();
    disk_->medium = fixtures::PatternedDisk(c.sectors, c.media, c.sectors);
    // Bytes 24 and 26 of the boot sector hold sectors per track and heads. The image length
    // follows from the format they name together with the media byte.
    disk_->medium[24] = static_cast<uint8_t>(c.sectorsPerTrack);
    disk_->medium[26] = static_cast<uint8_t>(c.heads);
    EXPECT_TRUE(Read()) << c.sectors;
    EXPECT_EQ(progress_.back(), (TProgress{c.chunks, c.chunks, true})) << c.sectors;
    EXPECT_TRUE(written_ == disk_->medium) << c.sectors;
  }
  // The last of the 29 chunks holds 84 sectors.
  SetUp();
  disk_->medium = fixtures::PatternedDisk(3444, 0xF0, 3444);
  Read();
  // 28 full chunks cover 3360 sectors, so the last chunk starts at 3360 and holds 3444 - 3360 =
  // 84.
  EXPECT_EQ(disk_->transfers.back().first, 28u * 120u);
  EXPECT_EQ(disk_->transfers.back().count, 84);
}

TEST_F(DiskReaderTest, RetriesAFailedChunkSectorBySectorAndStoresZeros) {
  disk_->medium = fixtures::PatternedDisk(2880, 0xF0, 2880);
  // Sectors 300 and 301 both fall in the chunk 240..359, and 2879 falls in the last chunk. That
  // makes two failing chunks.
  disk_->badSectors = {300, 301, 2879};
  EXPECT_TRUE(Read());
  EXPECT_EQ(errors_, (std::vector<uint32_t>{300, 301, 2879}));
  EXPECT_EQ(codes_, (std::vector<uint32_t>{0x1000, 0x1000, 0x1000}));
  EXPECT_EQ(texts_[0], image_.ErrorText(0x1000));
  ASSERT_EQ(written_.size(), 1474560u);
  EXPECT_EQ(Sector(300), std::vector<uint8_t>(512, 0));
  EXPECT_EQ(Sector(2879), std::vector<uint8_t>(512, 0));
  // A good sector next to bad ones keeps its own contents; 302 % 251 + 1 = 53 in every byte.
  EXPECT_EQ(Sector(302), std::vector<uint8_t>(512, static_cast<uint8_t>(302 % 251 + 1)));
  // Two failed chunks, each followed by its 120 single-sector reads.
  EXPECT_EQ(disk_->transfers.size(), 24u + 2u * 120u);
}

TEST_F(DiskReaderTest, RepairsTheFirstFatFromTheSecondCopy) {
  disk_->medium = fixtures::PatternedDisk(2880, 0xF0, 2880);
  // Sector 5 is expected to equal sector 14, one FAT length later. Sector 10 belongs to the second
  // copy, so it has no copy to be repaired from and stays zeros.
  disk_->badSectors = {5, 10};  // a sector of the first copy, and the first of the second copy
  EXPECT_TRUE(Read());
  EXPECT_EQ(errors_, (std::vector<uint32_t>{5, 10}));
  EXPECT_EQ(Sector(5), Sector(14)) << "sector 5 comes from sector 14";
  EXPECT_EQ(Sector(10), std::vector<uint8_t>(512, 0));
}

TEST_F(DiskReaderTest, AFirstFatSectorIsNotRepairedFromASecondCopyPastTheMedium) {
  struct Case {
    const char* what;
    uint32_t medium;
    uint16_t sectorsPerFat;
  } cases[] = {
      {"a medium that ends inside the first FAT", 8, 9},
      {"a boot sector that puts the second FAT past the medium", 2880, 3000},
  };
  for (const Case& c : cases) {
    SetUp();
    disk_->medium = fixtures::PatternedDisk(c.medium, 0xF0, 2880);
    // Byte 22 of the boot sector is the 16-bit sectors-per-FAT field. It is overwritten so that
    // the second copy of sector 3 would lie at 3+9=12, past an 8-sector medium, or at 3+3000, past
    // 2880.
    std::memcpy(&disk_->medium[22], &c.sectorsPerFat, 2);
    disk_->badSectors = {3};
    EXPECT_TRUE(Read()) << c.what;
    // The repair must not attempt a read past the medium, so no transfer may exceed it.
    for (const auto& t : disk_->transfers) EXPECT_LE(t.first + t.count, c.medium) << c.what;
    EXPECT_EQ(errors_, std::vector<uint32_t>{3}) << c.what;
    EXPECT_EQ(Sector(3), std::vector<uint8_t>(512, 0)) << c.what;
  }
}

TEST_F(DiskReaderTest, AnUnreadableBootSectorGetsTheBuiltInParameters) {
  disk_->medium = fixtures::PatternedDisk(2880, 0xF9, 1440);
  disk_->badSectors = {0};
  EXPECT_TRUE(Read());
  EXPECT_EQ(errors_, std::vector<uint32_t>{0});
  // When sector 0 cannot be read, the image gets a boot sector that is zeros except for
  // DefaultBootParams from byte 11. The read then goes on as 2880 sectors even though the disk's
  // own boot sector said 1440.
  std::vector<uint8_t> expected(512, 0);
  std::memcpy(&expected[11], &DefaultBootParams, sizeof DefaultBootParams);
  EXPECT_EQ(Sector(0), expected);
  EXPECT_EQ(written_.size(), 1474560u) << "read on as a 1.44 MB disk";
  EXPECT_EQ(progress_.back(), (TProgress{24, 24, true}));
  const uint8_t serial[] = {0x61, 0xA8, 0x5B, 0x25};
  // This checks the built-in parameters themselves (expected, not written_) carry the fixed serial
  // at byte 39.
  EXPECT_EQ(std::memcmp(&expected[39], serial, 4), 0);
}

TEST_F(DiskReaderTest, StopsWhereTheHandlerSays) {
  disk_->medium = fixtures::PatternedDisk(2880, 0xF0, 2880);
  disk_->badSectors = {0};
  // Stopping at sector 0 leaves an empty image and no completed chunk, so the only progress report
  // is {0,24}.
  EXPECT_FALSE(Read('a', 0));
  EXPECT_TRUE(written_.empty());
  EXPECT_EQ(progress_, (std::vector<TProgress>{{0, 24, true}}));

  SetUp();
  disk_->medium = fixtures::PatternedDisk(2880, 0xF0, 2880);
  disk_->badSectors = {250};
  // The read still returns true after a stop past sector 0. The image is truncated at the stop:
  // 250 sectors, with the stop in the third chunk (240..359).
  EXPECT_TRUE(Read('A', 250));
  EXPECT_EQ(image_.TempImagePath, InWorkFolder(image_.WorkDir, "A.img"));
  EXPECT_EQ(written_.size(), 250u * 512u);
  EXPECT_TRUE(std::equal(written_.begin(), written_.end(), disk_->medium.begin()));
  EXPECT_EQ(progress_.back(), (TProgress{3, 24, true}));

  // A drive that stops answering: the window's rule ends the read at the first such sector.
  SetUp();
  disk_->medium = fixtures::PatternedDisk(2880, 0xF0, 2880);
  // After 5 answered transfers (600 sectors), the drive vanishes. Only sector 600 is reported, so
  // the 0x8000 code stops the read before any other sector is reported.
  disk_->answersBeforeVanishing = 5;
  EXPECT_TRUE(Read());
  EXPECT_EQ(codes_, std::vector<uint32_t>{0x8000});
  EXPECT_EQ(errors_, std::vector<uint32_t>{600});
  EXPECT_EQ(written_.size(), 600u * 512u);
}

// Keeps the states and checks at every checkpoint that the image already holds every sector the
// states call tried: a map written then never runs ahead of the image.
class TCheckedStates : public SectorStateRecorder {
 public:
  explicit TCheckedStates(const TFloppyImg& image) : image_(image) {}
  // The file length is taken from stat and divided by 512 to give the stored sector count. A
  // missing file counts as 0 stored. Any Good or Repaired state at or beyond that index is a
  // sector the map claims before the image holds it.
  void Checkpoint() override {
    ++checkpoints;
    struct stat st {};
    const size_t stored = stat(image_.TempImagePath.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) / 512 : 0;
    for (size_t s = stored; s < States().size(); ++s)
      if (States()[s] == SectorState::Good || States()[s] == SectorState::Repaired) ++aheadOfImage;
  }
  int checkpoints = 0;
  int aheadOfImage = 0;

 private:
  const TFloppyImg& image_;
};

TEST_F(DiskReaderTest, ReportsEverySectorsOutcomeOnceItIsStored) {
  using enum SectorState;
  struct Case {
    const char* what;
    uint16_t totalSectors;
    std::set<uint32_t> bad;
    int64_t stopAt;
    uint32_t count;
    // Only sectors whose state differs from Good are listed, in ascending order.
    std::vector<std::pair<uint32_t, SectorState>> states;  // all others Good
    int checkpoints;
  } cases[] = {
      {"bad, repaired and absent sectors", 3000, {5, 10, 300}, -1, 3000,
       {{5, Repaired}, {10, Bad}, {300, Bad}, {2880, NotTried}, {2999, NotTried}}, 25},
      {"a stop", 2880, {250}, 250, 2880, {{250, Bad}, {251, NotTried}, {2879, NotTried}}, 4},
  };
  for (const Case& c : cases) {
    SetUp();
    disk_->medium = fixtures::PatternedDisk(2880, 0xF0, c.totalSectors);
    disk_->badSectors = c.bad;
    TCheckedStates states(image_);
    image_.SectorOutcomes = &states;
    Read('a', c.stopAt);
    ASSERT_EQ(states.States().size(), c.count) << c.what;
    SectorStates expected(c.count, Good);
    // Each listed state is set first. Then, between two consecutive NotTried entries, the whole
    // range is filled, so {2880,NotTried},{2999,NotTried} covers 2880..2999.
    for (auto [sector, state] : c.states) expected[sector] = state;
    // A stretch between two named NotTried sectors is not tried either.
    for (size_t i = 1; i < c.states.size(); ++i)
      if (c.states[i - 1].second == NotTried && c.states[i].second == NotTried)
        std::fill(expected.begin() + c.states[i - 1].first, expected.begin() + c.states[i].first, NotTried);
    EXPECT_TRUE(states.States() == expected) << c.what;
    // With 3000 sectors in 120-sector chunks there are 25 chunks and 25 checkpoints. A stop in the
    // third chunk gives 4.
    EXPECT_EQ(states.checkpoints, c.checkpoints) << c.what;
    EXPECT_EQ(states.aheadOfImage, 0) << c.what;
  }
}

TEST_F(DiskReaderTest, WithoutAHandlerEveryBadSectorIsPassedOver) {
  disk_->medium = fixtures::PatternedDisk(2880, 0xF0, 2880);
  disk_->badSectors = {7, 1000};
  disk_->badStatus = StatusNoResponse;
  // With no handler, the reader does not stop, even on a no-response status, and writes the full
  // 1474560-byte image.
  image_.OnErro = nullptr;
  THandle file = NoHandle;
  EXPECT_TRUE(image_.ReadDisk(file, 'a'));
  CloseHandle(file);
  EXPECT_EQ(testing::ReadFile(image_.TempImagePath).size(), 1474560u);
}

TEST_F(DiskReaderTest, ADriveThatDoesNotOpenReadsNothing) {
  disk_->refuseOpen = true;
  THandle file = NoHandle;
  EXPECT_FALSE(image_.ReadDisk(file, 'a'));
  // The image file is created before the drive is opened, so the handle is valid. The drive is
  // still closed exactly once even though opening failed.
  EXPECT_GT(file, 0) << "the image file was created and stays open";
  CloseHandle(file);
  EXPECT_TRUE(progress_.empty());
  EXPECT_TRUE(disk_->transfers.empty());
  EXPECT_EQ(disk_->closes, 1);
  EXPECT_EQ(image_.LastDriveError, "simulated drive: refused");
}

TEST_F(DiskReaderTest, LoadImageReadsTheDriveANameLikeAColonNames) {
  fixtures::TFat12Builder built;
  fixtures::TEntry file;
  file.shortName = "ONDISK  TXT";
  built.AddFile(fixtures::TFat12Builder::RootDir, file, "from the drive");
  disk_->medium = built.Build();
  // Surrounding spaces around "a:" still name drive A. The session then works on its own copy
  // named .Im~, while the raw read is kept as A.img.
  EXPECT_EQ(image_.LoadImage(" a: "), LoadedRaw);
  EXPECT_EQ(testing::ChildNames(*image_.Root), std::vector<std::string>{"ONDISK.TXT"});
  EXPECT_EQ(image_.TempImagePath, InWorkFolder(image_.WorkDir, ".Im~"));
  // Closed first: the session holds its image without sharing, as Windows lets it.
  image_.CloseImage();
  EXPECT_TRUE(testing::ReadFile(InWorkFolder(image_.WorkDir, "A.img")) == disk_->medium);
  // With a trailing backslash the name is treated as a file path, so the drive is not opened a
  // second time.
  EXPECT_EQ(image_.LoadImage("A:\\"), LoadNothing) << "A:\\ is a file name, not a drive";
  EXPECT_EQ(disk_->opens, 1);
}

// Records, at each checkpoint, the transfers made so far and the states as they stand.
class TCheckpointLog : public SectorStateRecorder {
 public:
  explicit TCheckpointLog(const TSimulatedDisk& disk) : disk_(disk) {}
  // Each checkpoint stores the transfer count at that moment and a copy of the whole state vector.
  void Checkpoint() override { seen.push_back({disk_.transfers.size(), States()}); }
  struct TSeen {
    size_t transfers;
    SectorStates states;
  };
  std::vector<TSeen> seen;

 private:
  const TSimulatedDisk& disk_;
};

TEST_F(DiskReaderTest, TheMapExistsBeforeTheFirstTransfer) {
  disk_->medium = fixtures::PatternedDisk(2880, 0xF0, 2880);
  TCheckpointLog log(*disk_);
  image_.SectorOutcomes = &log;
  EXPECT_TRUE(Read());
  ASSERT_FALSE(log.seen.empty());
  EXPECT_EQ(log.seen.front().transfers, 0u);
  // The first checkpoint comes before any transfer and lists every sector as NotTried, so an
  // interrupted read leaves a complete map.
  EXPECT_TRUE(log.seen.front().states == SectorStates(2880, SectorState::NotTried));
}

TEST_F(DiskReaderTest, NothingPastTheEndOfTheMediumIsReadWhateverTheBootSectorClaims) {
  struct Case {
    const char* what;
    uint32_t medium;
    uint16_t totalSectors;
    uint32_t sectorCount;
    std::set<uint32_t> bad;
    uint32_t mapSectors;
  } cases[] = {
      // 65,535 chunks: the most a boot sector can make the reader expect.
      {"a hostile boot sector claiming 7,864,200 sectors", 2880, 0, 7864200, {}, 2880},
      {"a 720 KB disk whose boot sector cannot be read", 1440, 1440, 0, {0, 100}, 1440},
      {"a 2.88 MB disk whose boot sector cannot be read", 5760, 5760, 0, {0}, 5760},
  };
  for (const Case& c : cases) {
    SetUp();
    disk_->medium = fixtures::PatternedDisk(c.medium, 0xF0, c.totalSectors, c.sectorCount);
    disk_->badSectors = c.bad;
    SectorStateRecorder states;
    image_.SectorOutcomes = &states;
    EXPECT_TRUE(Read()) << c.what;
    image_.SectorOutcomes = nullptr;
    for (const auto& t : disk_->transfers) ASSERT_LE(t.first + t.count, c.medium) << c.what;
    EXPECT_EQ(written_.size(), c.medium * 512u) << c.what;
    EXPECT_EQ(states.States().size(), c.mapSectors) << c.what;
    EXPECT_EQ(errors_, std::vector<uint32_t>(c.bad.begin(), c.bad.end())) << c.what;
    // Because the reader is capped at the medium, no sector is left NotTried, and progress still
    // ends with pos equal to max.
    EXPECT_EQ(CountStates(states.States(), SectorState::NotTried), 0u) << c.what;
    EXPECT_EQ(progress_.back().pos, progress_.back().max) << c.what;
  }
}

// The disk's sectors past the end of the medium are absent, not tried, and zeros in the image, also
// when the medium ends inside the last chunk the boot sector asks for, and not before it.
TEST_F(DiskReaderTest, AMediumThatEndsInsideTheLastChunkGivesAnImageAsLongAsItsMap) {
  struct Case {
    const char* what;
    uint32_t medium;
    uint16_t totalSectors;
  } cases[] = {
      {"a disk of one chunk on a medium of six sectors", 6, 93},
      {"a disk of two chunks whose medium ends in the second", 230, 235},
      {"a 1.44 MB disk on a medium ten sectors short", 2870, 2880},
  };
  for (const Case& c : cases) {
    SetUp();
    disk_->medium = fixtures::PatternedDisk(c.medium, 0xF0, c.totalSectors);
    SectorStateRecorder states;
    image_.SectorOutcomes = &states;
    EXPECT_TRUE(Read()) << c.what;
    image_.SectorOutcomes = nullptr;
    // Here the boot sector asks for fewer sectors than a full last chunk. The medium ends inside
    // that last chunk, e.g. 235 sectors are two chunks of 120 and 115, with the medium stopping at
    // 230.
    for (const auto& t : disk_->transfers) ASSERT_LE(t.first + t.count, c.medium) << c.what;
    ASSERT_EQ(states.States().size(), c.totalSectors) << c.what;
    EXPECT_EQ(written_.size(), c.totalSectors * 512u) << c.what;
    EXPECT_EQ(CountStates(states.States(), SectorState::NotTried), c.totalSectors - c.medium) << c.what;
    EXPECT_EQ(CountStates(states.States(), SectorState::Good), c.medium) << c.what;
    // EXPECT_EQ does not stop the test, so Sector is only called once the image is known to be
    // long enough.
    if (written_.size() == c.totalSectors * 512u) {
      EXPECT_EQ(Sector(c.totalSectors - 1), std::vector<uint8_t>(512, 0)) << c.what;
    }
  }
}

TEST_F(DiskReaderTest, AnImageThatCannotBeWrittenEndsTheReadAndTheMapClaimsNothingItLacks) {
  disk_->medium = fixtures::PatternedDisk(2880, 0xF0, 2880);
  TCheckedStates states(image_);
  bool read = true;
  {
    // 200 KB is 400 sectors: three full chunks (360) fit, and the fourth fails with EFBIG. The
    // limit applies only inside this block.
    const testing::TFileSizeLimit limit(200 * 1024);  // three chunks and a part of the fourth
    if (!limit.Active()) GTEST_SKIP() << "no limit of file sizes here";
    image_.SectorOutcomes = &states;
    THandle file = NoHandle;
    read = image_.ReadDisk(file, 'a');
    CloseHandle(file);
  }
  image_.SectorOutcomes = nullptr;
  EXPECT_FALSE(read);
  EXPECT_EQ(image_.LastImageError, image_.WorkDir + "/a.img: cannot write the image: " + std::strerror(EFBIG));
  EXPECT_EQ(states.aheadOfImage, 0);
  // Only the 360 stored sectors may be Good. The fourth chunk was transferred, but it is not
  // claimed because it could not be stored.
  EXPECT_EQ(CountStates(states.States(), SectorState::Good), 360u);
  EXPECT_EQ(disk_->transfers.size(), 4u) << "the read ends at the chunk that could not be stored";
}

}  // namespace
}  // namespace dravik
