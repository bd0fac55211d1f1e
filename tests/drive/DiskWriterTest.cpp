// The disk writer over a simulated drive: chunks and progress, the size from the file and from
// the boot sector, write protection, failing sectors, and counts the buffer cannot take.
#include <gtest/gtest.h>

#include <cstring>

#include "TestSupport.h"
#include "drive/SectorErrorLog.h"
#include "fixtures/SimulatedDrive.h"
#include "rescue/SectorStateRecorder.h"

namespace dravik {
namespace {

using fixtures::TSimulatedDisk;
using testing::TScratchDir;


// Each test writes an image file through WriteDisk onto a simulated 2880-sector disk and records
// every progress call and error report, so the test can compare them with the chunks it expects.
class DiskWriterTest : public ::testing::Test {
 protected:
  // Also run again inside a test, for a fresh disk and fresh records.
  void SetUp() override {
    progress_.clear();
    errors_.clear();
    codes_.clear();
    texts_.clear();
    disk_ = std::make_shared<TSimulatedDisk>();
    // 0xEE marks sectors never written: the tests look for it at a failing sector and past the end
    // of a short image.
    disk_->medium.assign(2880 * 512, 0xEE);
    image_.MakeDrive = fixtures::SimulatedDriveFactory(disk_);
    // Progress arrives as (chunks done, chunks in all), and on a write the read flag must stay
    // false.
    image_.DiskIOCallBack = [this](TFloppyImg*, int32_t pos, int32_t max, bool read) {
      progress_.push_back({pos, max});
      EXPECT_FALSE(read);
    };
  }
  // Goes through a real file in the scratch folder because WriteDisk takes an open handle, and the
  // handle is closed before the result is returned.
  bool Write(const std::vector<uint8_t>& bytes) {
    testing::WriteFile(dir_ / "image.img", bytes);
    int error = 0;
    THandle file = OpenForReading(dir_ / "image.img", &error);
    const bool result = image_.WriteDisk(file, 'A');
    CloseHandle(file);
    return result;
  }
  void StopOnAnythingButDataErrors() {
    // GoesOnAfterSectorError decides goOn: in these tests a write-protect report stops the write,
    // while a failing sector lets it go on.
    image_.OnErro = [this](TFloppyImg*, uint32_t sector, uint32_t code, const std::string& text, bool& goOn) {
      errors_.push_back(sector);
      codes_.push_back(code);
      texts_.push_back(text);
      goOn = GoesOnAfterSectorError(code);
    };
  }

  TScratchDir dir_;
  std::shared_ptr<TSimulatedDisk> disk_;
  TFloppyImg image_;
  std::vector<std::pair<int32_t, int32_t>> progress_;
  std::vector<uint32_t> errors_;
  std::vector<uint32_t> codes_;
  std::vector<std::string> texts_;
};

// 2880 sectors in 24 chunks is 120 sectors a chunk, so progress runs from (1, 24) to (24, 24) with
// one write transfer per chunk.
TEST_F(DiskWriterTest, WritesA144MbImageInTwentyFourChunks) {
  const std::vector<uint8_t> bytes = fixtures::PatternedDisk(2880, 0xF0, 2880);
  EXPECT_TRUE(Write(bytes));
  EXPECT_TRUE(disk_->medium == bytes);
  ASSERT_EQ(progress_.size(), 24u);
  for (int32_t i = 0; i < 24; ++i) EXPECT_EQ(progress_[static_cast<size_t>(i)], std::make_pair(i + 1, 24));
  EXPECT_EQ(disk_->transfers.size(), 24u);
  for (const auto& t : disk_->transfers) EXPECT_FALSE(t.isRead);
}

TEST_F(DiskWriterTest, TakesTheSizeFromTheFileAndTheBootSector) {
  disk_->medium.assign(3444 * 512, 0xEE);
  // 3444 sectors make 29 chunks: 28 of 120 take 3360, so the last one carries 3444 - 3360 = 84.
  EXPECT_TRUE(Write(fixtures::PatternedDisk(3444, 0xF0, 3444)));
  EXPECT_EQ(progress_.back(), std::make_pair(29, 29));
  EXPECT_EQ(disk_->transfers.back().count, 84);

  // A 720 KB image (media F9): 12 chunks from the file; the last one takes what the file holds.
  SetUp();
  const std::vector<uint8_t> small = fixtures::PatternedDisk(1440, 0xF9, 1440);
  EXPECT_TRUE(Write(small));
  EXPECT_EQ(progress_.back(), std::make_pair(12, 12));
  EXPECT_TRUE(std::equal(small.begin(), small.end(), disk_->medium.begin()));
  EXPECT_EQ(disk_->medium[1440 * 512], 0xEE) << "nothing written past the image";

  // An image shorter than its boot sector says: the sectors it does not cover are zeros.
  SetUp();
  // The file holds 2000 sectors while its boot sector counts 2880, so the plan is 24 chunks and
  // sectors 2000 to 2879 are written as zeros.
  const std::vector<uint8_t> shorter = fixtures::PatternedDisk(2000, 0xF0, 2880);
  EXPECT_TRUE(Write(shorter));
  EXPECT_EQ(progress_.front(), std::make_pair(1, 24));
  EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), disk_->medium.begin()));
  EXPECT_TRUE(std::all_of(disk_->medium.begin() + 2000 * 512, disk_->medium.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(DiskWriterTest, AFileOfOneChunkUsesWhatItHoldsWhenTheCountIsStale) {
  // A stale count of 2880 against a file of 3 sectors: the writer plans from the file and sends a
  // single transfer of 3.
  image_.Boot.SectorCount = 2880;  // left by an earlier image
  const std::vector<uint8_t> tiny = fixtures::PatternedDisk(3, 0xF9, 3);
  EXPECT_TRUE(Write(tiny));
  ASSERT_EQ(disk_->transfers.size(), 1u);
  EXPECT_EQ(disk_->transfers[0].count, 3);
  EXPECT_TRUE(std::equal(tiny.begin(), tiny.end(), disk_->medium.begin()));
}

TEST_F(DiskWriterTest, AWriteProtectedDiskStopsAtTheFirstSector) {
  disk_->writeProtected = true;
  StopOnAnythingButDataErrors();
  EXPECT_FALSE(Write(fixtures::PatternedDisk(2880, 0xF0, 2880)));
  // The first chunk fails whole, then sector 0 alone fails and is reported. The handler stops
  // there, so progress holds only (0, 24) and WriteDisk returns false.
  EXPECT_EQ(errors_, std::vector<uint32_t>{0});
  EXPECT_EQ(codes_, std::vector<uint32_t>{0x0300});
  EXPECT_EQ(texts_, std::vector<std::string>{testing::Gbk("磁盘写保护\r\n")});
  EXPECT_EQ(progress_, (std::vector<std::pair<int32_t, int32_t>>{{0, 24}}));
  EXPECT_EQ(disk_->transfers.size(), 2u) << "the chunk, then sector 0 alone";
}

TEST_F(DiskWriterTest, FailingSectorsAreReportedOnceAndPassedOverOnDataErrors) {
  disk_->badSectors = {121, 2000};
  StopOnAnythingButDataErrors();
  const std::vector<uint8_t> bytes = fixtures::PatternedDisk(2880, 0xF0, 2880);
  EXPECT_TRUE(Write(bytes));
  EXPECT_EQ(errors_, (std::vector<uint32_t>{121, 2000}));
  // The sectors on either side of a failing one are written, while sector 121 keeps its 0xEE.
  EXPECT_EQ(disk_->medium[120 * 512], bytes[120 * 512]);
  EXPECT_EQ(disk_->medium[122 * 512], bytes[122 * 512]);
  EXPECT_EQ(disk_->medium[121 * 512], 0xEE);
}

TEST_F(DiskWriterTest, ReportsEverySectorsOutcome) {
  SectorStateRecorder states;
  image_.SectorOutcomes = &states;
  disk_->badSectors = {121, 2000};
  StopOnAnythingButDataErrors();
  Write(fixtures::PatternedDisk(2880, 0xF0, 2880));
  SectorStates expected(2880, SectorState::Written);
  // When the write runs to the end, only the two failing sectors are anything but Written.
  expected[121] = expected[2000] = SectorState::Failed;
  EXPECT_TRUE(states.States() == expected);

  // A stop leaves the rest not written.
  SetUp();
  SectorStateRecorder stopped;
  image_.SectorOutcomes = &stopped;
  disk_->badSectors = {250};
  // A no-response status at 250 stops the write: 0 to 249 are Written, 250 is Failed and the rest
  // are NotWritten.
  disk_->badStatus = StatusNoResponse;
  StopOnAnythingButDataErrors();
  Write(fixtures::PatternedDisk(2880, 0xF0, 2880));
  expected.assign(2880, SectorState::NotWritten);
  std::fill_n(expected.begin(), 250, SectorState::Written);
  expected[250] = SectorState::Failed;
  EXPECT_TRUE(stopped.States() == expected);

  // The plan follows what the file holds when the count cannot be used.
  SetUp();
  SectorStateRecorder tiny;
  image_.SectorOutcomes = &tiny;
  image_.Boot.SectorCount = 2880;
  Write(fixtures::PatternedDisk(3, 0xF9, 3));
  EXPECT_TRUE(tiny.States() == SectorStates(3, SectorState::Written));
}

TEST_F(DiskWriterTest, WithoutAHandlerEveryFailureIsPassedOver) {
  disk_->writeProtected = true;
  EXPECT_TRUE(Write(fixtures::PatternedDisk(2880, 0xF0, 2880)));
  EXPECT_EQ(progress_.size(), 24u);
  // With no handler each failure goes on. Each of the 24 chunks is tried whole, then as 120 single
  // sectors, which makes 24 × 121 transfers, and WriteDisk returns true.
  EXPECT_EQ(disk_->transfers.size(), 24u * 121u) << "each chunk whole, then sector by sector";
}

TEST_F(DiskWriterTest, NoFileOrNoDriveWritesNothing) {
  // With no file, nothing is written and the drive is closed once.
  EXPECT_FALSE(image_.WriteDisk(NoHandle, 'A'));
  EXPECT_EQ(disk_->closes, 1);
  disk_->refuseOpen = true;
  EXPECT_FALSE(Write(fixtures::PatternedDisk(2880, 0xF0, 2880)));
  // A drive that refuses to open leaves its message in LastDriveError, with no transfer or
  // progress call.
  EXPECT_EQ(image_.LastDriveError, "simulated drive: refused");
  EXPECT_TRUE(disk_->transfers.empty());
  EXPECT_TRUE(progress_.empty());
}

}  // namespace
}  // namespace dravik
