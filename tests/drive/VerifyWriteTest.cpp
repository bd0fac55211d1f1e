// Reading a write back over the simulated drive: every written sector compared with the image,
// sectors that dropped the write or cannot be read back, sectors the write did not reach, and a
// drive that stops answering.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "drive/SectorErrorLog.h"
#include "fixtures/SimulatedDrive.h"
#include "rescue/SectorStateRecorder.h"
#include "rescue/VerifyWrite.h"

namespace dravik {
namespace {

using fixtures::TSimulatedDisk;
using testing::TScratchDir;

class VerifyWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_ = std::make_shared<TSimulatedDisk>();
    disk_->medium.assign(2880 * 512, 0xEE);
    image_.MakeDrive = fixtures::SimulatedDriveFactory(disk_);
    image_.OnErro = [](TFloppyImg*, uint32_t, uint32_t code, const std::string&, bool& goOn) {
      goOn = GoesOnAfterSectorError(code);
    };
    image_.DiskIOCallBack = [this](TFloppyImg*, int32_t pos, int32_t max, bool) { progress_ = {pos, max}; };
  }
  // Writes the bytes, lets `between` change the disk, then verifies.
  TVerifyResult WriteAndVerify(const std::vector<uint8_t>& bytes, const std::function<void()>& between = {}) {
    testing::WriteFile(dir_ / "image.img", bytes);
    int error = 0;
    THandle file = OpenForReading(dir_ / "image.img", &error);
    image_.SectorOutcomes = &states_;
    EXPECT_TRUE(image_.WriteDisk(file, 'A'));
    image_.SectorOutcomes = nullptr;
    if (between) between();
    const TVerifyResult r = VerifyWrite(image_, file, 'A', states_.States(), &states_, [this](uint32_t s, TSectorStatus st) {
      mismatches_.push_back({s, st});
      return st == StatusOk || GoesOnAfterSectorError(st);
    });
    CloseHandle(file);
    return r;
  }

  TScratchDir dir_;
  std::shared_ptr<TSimulatedDisk> disk_;
  TFloppyImg image_;
  SectorStateRecorder states_;
  std::vector<std::pair<uint32_t, TSectorStatus>> mismatches_;
  std::pair<int32_t, int32_t> progress_;
};

TEST_F(VerifyWriteTest, ASoundWriteReadsBackEqual) {
  const TVerifyResult r = WriteAndVerify(fixtures::PatternedDisk(2880, 0xF0, 2880));
  EXPECT_TRUE(r.Opened);
  EXPECT_EQ(r.Verified, 2880u);
  EXPECT_TRUE(r.Mismatch.empty());
  EXPECT_TRUE(states_.States() == SectorStates(2880, SectorState::Verified));
  EXPECT_EQ(progress_, std::make_pair(24, 24));
  EXPECT_EQ(disk_->transfers.size(), 48u) << "24 chunks written, 24 read back";
}

TEST_F(VerifyWriteTest, DroppedAndUnreadableSectorsAreMismatches) {
  disk_->droppedWrites = {17, 1500};
  // The image is shorter than its boot sector says: the zeros written past it are compared too.
  const TVerifyResult r = WriteAndVerify(fixtures::PatternedDisk(2000, 0xF0, 2880), [this] { disk_->badSectors = {2500}; });
  EXPECT_EQ(r.Mismatch, (std::vector<uint32_t>{17, 1500}));
  EXPECT_EQ(r.Unreadable, (std::vector<uint32_t>{2500}));
  EXPECT_EQ(mismatches_, (std::vector<std::pair<uint32_t, TSectorStatus>>{{17, 0}, {1500, 0}, {2500, 0x1000}}));
  EXPECT_EQ(r.Verified, 2877u);
  EXPECT_EQ(states_.States()[1500], SectorState::Mismatch);
  EXPECT_EQ(states_.States()[2499], SectorState::Verified);
  EXPECT_EQ(states_.States()[2500], SectorState::Mismatch) << "not verified, whatever the reason";
}

TEST_F(VerifyWriteTest, OnlyWrittenSectorsAreReadBackAndAStopEndsThePass) {
  // Sector 121 fails the write: it stays failed and is not read back.
  disk_->badSectors = {121};
  TVerifyResult r = WriteAndVerify(fixtures::PatternedDisk(2880, 0xF0, 2880), [this] { disk_->badSectors.clear(); });
  EXPECT_EQ(r.Verified, 2879u);
  EXPECT_TRUE(r.Mismatch.empty());
  EXPECT_EQ(states_.States()[121], SectorState::Failed);

  SetUp();
  states_ = SectorStateRecorder();
  r = WriteAndVerify(fixtures::PatternedDisk(2880, 0xF0, 2880),
                     [this] { disk_->answersBeforeVanishing = static_cast<int>(disk_->transfers.size()) + 3; });
  EXPECT_EQ(r.StoppedAt, 360);
  EXPECT_EQ(r.Verified, 360u);
  EXPECT_EQ(mismatches_, (std::vector<std::pair<uint32_t, TSectorStatus>>{{360, 0x8000}}));
}

}  // namespace
}  // namespace dravik
