// Resumed reads over the simulated drive: flaky sectors recovered over passes, hard ones left, the
// first FAT repaired again, good sectors never touched, another disk and a short image refused,
// a stopped read completed, and a drive that vanishes leaving map and image in agreement.
#include <gtest/gtest.h>


#include <cstring>
#include <filesystem>
#include <set>

#include "TestSupport.h"
#include "drive/SectorErrorLog.h"
#include "fixtures/Fat12Builder.h"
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
  // The image and map of a read stopped early: 8 sectors good, the rest never tried.
  SectorStates StoppedAfterEightSectors() {
    SectorStates states(2880, SectorState::NotTried);
    std::fill_n(states.begin(), 8, SectorState::Good);
    std::string error;
    EXPECT_TRUE(WriteMapfile(map_, states, error)) << error;
    testing::WriteFile(path_, Bytes(disk_->medium.begin(), disk_->medium.begin() + 8 * 512));
    return states;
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
  // 5 was filled from the second copy: the disk is tried for it again all the same.
  EXPECT_EQ(r.ToRead, 7u);
  EXPECT_EQ(r.Recovered, 3u) << "15, 300 and 1000";
  EXPECT_EQ(r.Repaired, 2u) << "5 again from 14, and 6 from the recovered 15";
  EXPECT_EQ(raised_, (std::vector<uint32_t>{5, 6, 700, 2000})) << "data errors are raised in the last pass only";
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
  // A few good sectors, one at a time, to know the disk; then only what the map does not call good.
  size_t i = 0;
  for (; i < disk_->transfers.size() && disk_->transfers[i].first < 2700; ++i) {
    EXPECT_EQ(disk_->transfers[i].count, 1);
    EXPECT_NE(disk_->transfers[i].first, 100u);
  }
  EXPECT_GE(i, 3u);
  EXPECT_LE(i, 10u);
  // 2700 and the 179 after it, in the chunks of a whole-disk read: 2700 failed (now it reads), one at a time.
  std::vector<std::pair<uint32_t, uint16_t>> rest;
  for (; i < disk_->transfers.size(); ++i) rest.push_back({disk_->transfers[i].first, disk_->transfers[i].count});
  EXPECT_EQ(rest, (std::vector<std::pair<uint32_t, uint16_t>>{{2700, 1}, {2701, 59}, {2760, 120}}));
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
  EXPECT_EQ(r.Refusal, work + ": not this user's own file (another owner, another name for it, or a link); read "
                              "without --resume to start afresh");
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
  EXPECT_EQ(r.Refusal, "the disk in the drive is not the one in " + path_ + " (sectors good in its map differ)");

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
  // Answers the ten sectors that tell the disk and sector 300, then nothing more.
  disk_->answersBeforeVanishing = static_cast<int>(disk_->transfers.size()) + 11;
  const TResumeResult r = Resume(1);
  EXPECT_EQ(r.StoppedAt, 1000);
  EXPECT_EQ(raised_, std::vector<uint32_t>{1000});
  EXPECT_EQ(NotGood(), std::vector<uint32_t>{1000});
  EXPECT_EQ(Sector(testing::ReadFile(path_), 300), Sector(disk_->medium, 300));
}

// Another disk: every sector's bytes differ from the first disk's.
Bytes AnotherDisk(const Bytes& disk) {
  Bytes other = disk;
  for (size_t i = 512; i < other.size(); ++i) other[i] ^= 0x5A;
  other[3] ^= 0x5A;  // the OEM name
  return other;
}

TEST_F(ResumeReadTest, ADiskIsKnownBySectorsGoodInTheMapSpreadOverIt) {
  using enum TDiskIdentity;
  // Sectors of data, whose bytes are not all alike as a blank sector's are.
  Bytes diskA = disk_->medium;
  for (size_t s = 1; s < 2880; ++s) diskA[s * 512] = 0;
  struct Case {
    const char* what;
    std::set<uint32_t> badInFirstRead;  // on disk A
    bool another;                       // disk B in the drive for the resume
    std::set<uint32_t> badNow;
    bool confirmed;                     // the user said it is the same disk
    bool read;
    TDiskIdentity expected;
  } cases[] = {
      {"another disk whose boot sector cannot be read", {700}, true, {0}, false, false, Another},
      {"another disk, the image's boot sector bad", {0, 700}, true, {}, false, false, Another},
      {"the same disk, its boot sector gone bad", {700}, false, {0}, false, true, Same},
      {"a disk nothing of which can be compared", {700}, true, {}, false, false, Unknown},
      {"the same, the user says it is the disk", {700}, true, {}, true, true, Unknown},
  };
  for (const Case& c : cases) {
    SetUp();
    disk_->medium = diskA;
    disk_->badSectors = c.badInFirstRead;
    FirstRead();
    const Bytes before = testing::ReadFile(path_);
    if (c.another) disk_->medium = AnotherDisk(diskA);
    disk_->badSectors = c.badNow;
    if (c.expected == Unknown) {  // every sector good in the map unreadable
      for (uint32_t s = 0; s < 2880; ++s)
        if (s != 700) disk_->badSectors.insert(s);
    }
    SectorStates states = Map();
    MapfileKeeper keeper(map_, states);
    const TResumeResult r = ResumeRead(image_, path_, 'a', states, keeper, 1, c.confirmed);
    EXPECT_EQ(r.Read, c.read) << c.what << ": " << r.Refusal;
    EXPECT_EQ(r.AnotherDisk, c.expected == Another) << c.what;
    EXPECT_EQ(r.Unconfirmed, c.expected == Unknown && !c.confirmed) << c.what;
    if (!c.read) {
      EXPECT_TRUE(testing::ReadFile(path_) == before) << c.what << ": nothing written";
    }
  }
  // A map that calls nothing good: nothing of a disk is in the image yet, so nothing to mix up.
  SetUp();
  testing::WriteFile(path_, {});
  MapfileKeeper keeper(map_, SectorStates(2880, SectorState::NotTried));
  const TResumeResult r = ResumeRead(image_, path_, 'a', SectorStates(2880, SectorState::NotTried), keeper, 1);
  EXPECT_TRUE(r.Read) << r.Refusal;
  EXPECT_TRUE(testing::ReadFile(path_) == disk_->medium);
  EXPECT_EQ(r.Refusal.find("cannot tell"), std::string::npos);
}

// Two disks freshly formatted alike, each with one small file: their FATs and blank sectors are the
// same. With A's root directory and file unread and B's boot sector unreadable, nothing compared
// tells B from A.
TEST_F(ResumeReadTest, SectorsAlikeOnEveryFreshDiskOfAFormatDoNotProveTheDisk) {
  auto freshDisk = [](const char* name, const std::string& content) {
    fixtures::TFat12Builder disk;
    fixtures::TEntry file;
    file.shortName = name;
    disk.AddFile(fixtures::TFat12Builder::RootDir, file, content);
    return disk.Build();
  };
  disk_->medium = freshDisk("REPORT  TXT", "alpha report v1 secret\n");
  disk_->badSectors = {19, 33};  // the root directory's first sector, the file's cluster
  FirstRead();
  const Bytes before = testing::ReadFile(path_);
  disk_->medium = freshDisk("LETTER  DOC", "totally other content\n");
  disk_->badSectors = {0};
  SectorStates states = Map();
  MapfileKeeper keeper(map_, states);
  const TResumeResult r = ResumeRead(image_, path_, 'a', states, keeper, 1);
  EXPECT_FALSE(r.Read);
  EXPECT_TRUE(r.Unconfirmed) << r.Refusal;
  EXPECT_TRUE(testing::ReadFile(path_) == before) << "nothing of the other disk written";
}

TEST_F(ResumeReadTest, AreasNeverTriedAreReadInChunksAndSingleSectorsOnlyWhereAChunkFails) {
  FirstRead();
  StoppedAfterEightSectors();
  disk_->badSectors = {500};
  disk_->transfers.clear();
  const TResumeResult r = Resume(1);
  EXPECT_TRUE(r.Read) << r.Refusal;
  EXPECT_EQ(r.Recovered, 2871u);
  EXPECT_EQ(NotGood(), std::vector<uint32_t>{500});
  size_t chunks = 0, singles = 0;
  for (const auto& t : disk_->transfers) (t.count > 1 ? chunks : singles)++;
  EXPECT_EQ(chunks, 24u) << "8 to 119, then a chunk of 120 at a time";
  EXPECT_EQ(singles, 3u + 120u) << "three sectors to know the disk, and the chunk that failed, sector by sector";
}

TEST_F(ResumeReadTest, AMapOfAnotherSizeThanTheImageIsRefusedBeforeTheDriveOpens) {
  disk_->badSectors = {700};
  FirstRead();
  const Bytes image = testing::ReadFile(path_);
  struct Case {
    const char* what;
    SectorStates states;
  } cases[] = {
      {"twice the disk", [] {
         SectorStates s(5760, SectorState::Good);
         std::fill(s.begin() + 2880, s.end(), SectorState::NotTried);
         return s;
       }()},
      {"a quarter of a million bad sectors", [] {
         SectorStates s(1u << 18, SectorState::Bad);
         std::fill_n(s.begin(), 2880, SectorState::Good);
         return s;
       }()},
      {"smaller than the image", SectorStates(1440, SectorState::Bad)},
  };
  for (const Case& c : cases) {
    const int opens = disk_->opens;
    MapfileKeeper keeper(dir_ / "other.map", c.states);
    const TResumeResult r = ResumeRead(image_, path_, 'a', c.states, keeper, 1);
    EXPECT_FALSE(r.Read) << c.what;
    EXPECT_NE(r.Refusal.find(path_ + ": "), std::string::npos) << c.what << ": " << r.Refusal;
    EXPECT_EQ(disk_->opens, opens) << c.what;
    EXPECT_TRUE(testing::ReadFile(path_) == image) << c.what;
  }
}

TEST_F(ResumeReadTest, AFirstFatSectorFilledFromTheSecondCopyIsTriedAgain) {
  disk_->badSectors = {5};
  FirstRead();
  EXPECT_EQ(Map()[5], SectorState::Repaired) << "the map keeps it apart";
  const Bytes bytes = testing::ReadFile(map_);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("0x00000A00  0x00000200  -\n"), std::string::npos) << text;
  EXPECT_NE(text.find("# repaired from the second FAT copy: 0x00000A00  0x00000200\n"), std::string::npos) << text;

  disk_->badSectors.clear();
  disk_->transfers.clear();
  const TResumeResult r = Resume(1);
  EXPECT_EQ(r.Recovered, 1u);
  EXPECT_TRUE(NotGood().empty());
  EXPECT_EQ(disk_->transfers.back().first, 5u);
}

TEST_F(ResumeReadTest, AnImageThatCannotBeWrittenEndsTheResumeAndTheMapClaimsNothingItLacks) {
  FirstRead();
  const SectorStates states = StoppedAfterEightSectors();
  TResumeResult r;
  {
    const testing::TFileSizeLimit limit(100 * 1024);
    if (!limit.Active()) GTEST_SKIP() << "no limit of file sizes here";
    SectorStates initial = states;
    MapfileKeeper keeper(map_, initial);
    r = ResumeRead(image_, path_, 'a', initial, keeper, 1);
  }
  EXPECT_EQ(r.WriteFailure, path_ + ": cannot write the image: " + std::strerror(EFBIG));
  const SectorStates after = Map();
  const size_t held = testing::ReadFile(path_).size() / 512;
  for (size_t s = held; s < after.size(); ++s) ASSERT_NE(after[s], SectorState::Good) << s;
  EXPECT_EQ(r.Recovered, 112u) << "the first chunk only";
}

TEST_F(ResumeReadTest, ALinkPlantedAsTheWorkingImageIsNeverWrittenThrough) {
  disk_->badSectors = {700};
  FirstRead();
  disk_->badSectors.clear();
  const std::string work = image_.WorkDir + "/a.img";
  const std::string victim = dir_ / "victim.txt";
  testing::WriteFile(victim, Bytes(2880 * 512, 'v'));
  std::filesystem::remove(work);
  if (!testing::MakeSymbolicLink(victim, work)) GTEST_SKIP() << "no symbolic links here";
  SectorStates states(2880, SectorState::NotTried);
  MapfileKeeper keeper(dir_ / "work.map", states);
  const TResumeResult r = ResumeRead(image_, work, 'a', states, keeper, 1);
  EXPECT_FALSE(r.Read);
  EXPECT_EQ(r.Refusal, work + ": not this user's own file (another owner, another name for it, or a link); read "
                              "without --resume to start afresh");
  EXPECT_TRUE(testing::ReadFile(victim) == Bytes(2880 * 512, 'v'));
  EXPECT_EQ(disk_->opens, 1) << "the drive is not opened";
}

// The map beside the working folder's image is held to the image's rule: a map planted there while
// the folder was open to others (a link, or another name of a file) could call any sector good.
TEST_F(ResumeReadTest, APlantedMapInTheWorkingFolderIsRefused) {
  disk_->badSectors = {700};
  FirstRead();
  const std::string work = WorkingDiskImage(image_);
  const std::string map = MapPathFor(work);
  const std::string allGood = dir_ / "all-good.map";
  std::string error;
  ASSERT_TRUE(WriteMapfile(allGood, SectorStates(2880, SectorState::Good), error)) << error;
  SectorStates states;
  ASSERT_TRUE(ReadResumeMap(image_, work, allGood, states, error)) << "a map outside the working folder: " << error;
  struct Case {
    const char* what;
    bool (*plant)(const std::string& existing, const std::string& name);
  } cases[] = {{"a symbolic link", testing::MakeSymbolicLink}, {"a hard link", testing::MakeHardLink}};
  for (const Case& c : cases) {
    std::filesystem::remove(map);
    if (!c.plant(allGood, map)) continue;
    EXPECT_FALSE(ReadResumeMap(image_, work, map, states, error)) << c.what;
    EXPECT_NE(error.find("not this user's own file"), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(states.empty()) << c.what;
  }
}

}  // namespace
}  // namespace dravik
