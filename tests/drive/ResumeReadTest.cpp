// Resumed reads over the simulated drive: flaky sectors recovered over passes, hard ones left, the
// first FAT repaired again, good sectors never touched, another disk and a short image refused,
// a stopped read completed, and a drive that vanishes leaving map and image in agreement.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "drive/SectorErrorLog.h"
#include "fixtures/SimulatedDrive.h"
#include "platform/FileCopy.h"
#include "rescue/Mapfile.h"
#include "rescue/ResumeRead.h"

namespace dravik {
namespace {

using fixtures::TSimulatedDisk;
using testing::TScratchDir;
using Bytes = std::vector<uint8_t>;

class ResumeReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_ = std::make_shared<TSimulatedDisk>();
    disk_->medium = fixtures::PatternedDisk(2880, 0xF0, 2880);
    disk_->timing.retries = 0;  // one try per transfer: the counts of flaky sectors are transfers
    image_.MakeDrive = fixtures::SimulatedDriveFactory(disk_);
    image_.OnErro = [this](TFloppyImg*, uint32_t sector, uint32_t code, const std::string&, bool& goOn) {
      raised_.push_back(sector);
      goOn = GoesOnAfterSectorError(code);
    };
  }
  // The whole-disk read, its map kept as it goes; the image and map then stand beside each other.
  void FirstRead() {
    MapfileKeeper keeper(map_);
    image_.SectorOutcomes = &keeper;
    THandle file = NoHandle;
    ASSERT_TRUE(image_.ReadDisk(file, 'a'));
    CloseHandle(file);
    image_.SectorOutcomes = nullptr;
    ASSERT_EQ(CopyImageFile(image_.TempImagePath, path_), "");
  }
  TResumeResult Resume(int passes) {
    SectorStates states = Map();
    MapfileKeeper keeper(map_, states);
    raised_.clear();
    return ResumeRead(image_, path_, 'a', states, keeper, passes);
  }
  SectorStates Map() const {
    SectorStates states;
    std::string error;
    EXPECT_TRUE(ReadMapfile(map_, 0, states, error)) << error;
    return states;
  }
  std::vector<uint32_t> NotGood() const {
    std::vector<uint32_t> sectors;
    const SectorStates states = Map();
    for (uint32_t s = 0; s < states.size(); ++s)
      if (!HoldsDiskData(states[s])) sectors.push_back(s);
    return sectors;
  }
  Bytes Sector(const Bytes& bytes, uint32_t s) const { return {bytes.begin() + s * 512, bytes.begin() + (s + 1) * 512}; }

  TScratchDir dir_;
  std::string path_ = dir_ / "disk.img";
  std::string map_ = dir_ / "disk.img.map";
  std::shared_ptr<TSimulatedDisk> disk_;
  TFloppyImg image_;
  std::vector<uint32_t> raised_;
};

TEST_F(ResumeReadTest, PassesRecoverFlakySectorsLeaveHardOnesAndRepairTheFirstFatAgain) {
  // 5 and 6 of the first FAT are hard; 5's copy (14) reads, 6's copy (15) only on its third try.
  disk_->badSectors = {5, 6, 700};
  disk_->flakySectors = {{15, 3}, {300, 4}, {1000, 5}, {2000, 6}};
  FirstRead();
  EXPECT_EQ(NotGood(), (std::vector<uint32_t>{6, 15, 300, 700, 1000, 2000}));

  const TResumeResult r = Resume(3);
  EXPECT_TRUE(r.Read);
  EXPECT_EQ(r.Refusal, "");
  EXPECT_EQ(r.ToRead, 6u);
  EXPECT_EQ(r.Recovered, 3u) << "15, 300 and 1000";
  EXPECT_EQ(r.Repaired, 1u) << "6 from the recovered 15";
  EXPECT_EQ(raised_, (std::vector<uint32_t>{6, 700, 2000})) << "data errors are raised in the last pass only";
  EXPECT_EQ(NotGood(), (std::vector<uint32_t>{700, 2000}));

  const Bytes image = testing::ReadFile(path_);
  ASSERT_EQ(image.size(), disk_->medium.size());
  for (uint32_t s = 0; s < 2880; ++s) {
    Bytes expected = Sector(disk_->medium, s);
    if (s == 5 || s == 6) expected = Sector(disk_->medium, s + 9);
    if (s == 700 || s == 2000) expected.assign(512, 0);
    ASSERT_EQ(Sector(image, s), expected) << "sector " << s;
  }

  // Another pass, as in another drive, gets the last flaky sector.
  EXPECT_EQ(Resume(1).Recovered, 1u);
  EXPECT_EQ(NotGood(), std::vector<uint32_t>{700});
  EXPECT_EQ(Sector(testing::ReadFile(path_), 2000), Sector(disk_->medium, 2000));
}

TEST_F(ResumeReadTest, GoodSectorsAreNeverReadAgainAndAStoppedReadIsCompleted) {
  // The drive stopped answering at 2700: the image holds 2700 sectors, the map the whole disk.
  disk_->badSectors = {2700};
  disk_->badStatus = StatusNoResponse;
  FirstRead();
  EXPECT_EQ(testing::ReadFile(path_).size(), 2700u * 512u);
  disk_->badSectors = {100};  // good in the map: a resumed read must not go there
  disk_->transfers.clear();
  const TResumeResult r = Resume(1);
  EXPECT_EQ(r.Recovered, 180u);
  EXPECT_TRUE(testing::ReadFile(path_) == disk_->medium);
  EXPECT_TRUE(NotGood().empty());
  ASSERT_FALSE(disk_->transfers.empty());
  EXPECT_EQ(disk_->transfers.front().first, 0u) << "the boot sector, to know the disk";
  for (size_t i = 1; i < disk_->transfers.size(); ++i) {
    EXPECT_GE(disk_->transfers[i].first, 2700u);
    EXPECT_EQ(disk_->transfers[i].count, 1);
  }
}

TEST_F(ResumeReadTest, TheWorkingImageIsCompletedOnlyWhenItIsOursAlone) {
#ifdef _WIN32
  GTEST_SKIP() << "a second name for a file: the POSIX case";
#endif
  disk_->badSectors = {700};
  FirstRead();
  disk_->badSectors.clear();
  // Another name for the working folder's image, as someone could have made while the folder was
  // open to others: the resumed read must not write the disk into it.
  const std::string work = image_.WorkDir + "/a.img";
  const std::string other = dir_ / "other.img";
  std::filesystem::create_hard_link(work, other);
  const Bytes before = testing::ReadFile(other);
  SectorStates states = Map();
  MapfileKeeper keeper(dir_ / "work.map", states);
  TResumeResult r = ResumeRead(image_, work, 'a', states, keeper, 1);
  EXPECT_FALSE(r.Read);
  EXPECT_EQ(r.Refusal, work + ": not this user's own file (another owner, or another name for it); read without "
                              "--resume to start afresh");
  EXPECT_TRUE(testing::ReadFile(other) == before);

  std::filesystem::remove(other);
  r = ResumeRead(image_, work, 'a', states, keeper, 1);
  EXPECT_TRUE(r.Read) << r.Refusal;
  EXPECT_EQ(r.Recovered, 1u);
}

TEST_F(ResumeReadTest, AnotherDiskOrAnImageShorterThanItsMapIsRefused) {
  disk_->badSectors = {700};
  FirstRead();
  const Bytes image = testing::ReadFile(path_);
  const Bytes map = testing::ReadFile(map_);

  disk_->medium = fixtures::PatternedDisk(2880, 0xF0, 2880, 7);  // another boot sector
  disk_->badSectors.clear();
  TResumeResult r = Resume(1);
  EXPECT_FALSE(r.Read);
  EXPECT_EQ(r.Refusal, "the disk in the drive is not the one in " + path_ + " (their boot sectors differ)");

  testing::WriteFile(path_, Bytes(image.begin(), image.begin() + 100 * 512));
  r = Resume(1);
  EXPECT_FALSE(r.Read);
  EXPECT_EQ(r.Refusal, path_ + ": shorter than its map says (sector 2879 is good in the map)");
  EXPECT_EQ(testing::ReadFile(path_).size(), 100u * 512u);

  Bytes longer = image;
  longer.resize(image.size() + 512);
  testing::WriteFile(path_, longer);
  EXPECT_EQ(Resume(1).Refusal, path_ + ": longer than its map, which describes 2880 sectors");
  EXPECT_TRUE(testing::ReadFile(path_) == longer);
  EXPECT_TRUE(testing::ReadFile(map_) == map);
}

TEST_F(ResumeReadTest, ADriveThatVanishesLeavesMapAndImageAgreeing) {
  disk_->flakySectors = {{300, 3}, {1000, 3}};
  FirstRead();
  // Answers the boot sector and sector 300, then nothing more.
  disk_->answersBeforeVanishing = static_cast<int>(disk_->transfers.size()) + 2;
  const TResumeResult r = Resume(1);
  EXPECT_EQ(r.StoppedAt, 1000);
  EXPECT_EQ(raised_, std::vector<uint32_t>{1000});
  EXPECT_EQ(NotGood(), std::vector<uint32_t>{1000});
  EXPECT_EQ(Sector(testing::ReadFile(path_), 300), Sector(disk_->medium, 300));
}

}  // namespace
}  // namespace dravik
