// The Windows drive back-ends: the one picked for each platform family, and the raw device on a
// file standing for the drive (scripts/test-windows.sh runs it on a loop device through Wine).
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "drive/WindowsDrive.h"
#include "platform/WidePath.h"

namespace dravik {
namespace {

TEST(DefaultDriveBackend, IsTheRawDeviceOnNtAndVwin32On9x) {
  EXPECT_NE(dynamic_cast<TRawDeviceDrive*>(DefaultDriveBackend(PlatformNT).get()), nullptr);
  EXPECT_NE(dynamic_cast<TVwin32Drive*>(DefaultDriveBackend(PlatformWin9x).get()), nullptr);
  EXPECT_NE(dynamic_cast<TRawDeviceDrive*>(DeviceDriveBackend("x.img").get()), nullptr);
  EXPECT_EQ(DrivePath('a'), "\\\\.\\a:") << "the letter exactly as passed";
  EXPECT_EQ(DrivePath('C'), "");
}

TEST(RawDeviceDrive, ReadsAndWritesRunsAndMissesWhatIsNotThere) {
  testing::TScratchDir dir;
  std::vector<uint8_t> medium(10 * SectorSize);
  for (size_t i = 0; i < medium.size(); ++i) medium[i] = static_cast<uint8_t>(i / SectorSize + 1);
  testing::WriteFile(dir / "disk.img", medium);
  TRawDeviceDrive drive(dir / "disk.img");
  EXPECT_EQ(drive.MediumSectors(), 0u) << "nothing is known before it opens";
  ASSERT_TRUE(drive.Open('A', false)) << drive.OpenFailure();
  EXPECT_EQ(drive.MediumSectors(), 10u);
  std::vector<uint8_t> buffer(4 * SectorSize);
  EXPECT_EQ(drive.Transfer('A', 2, 2, buffer.data(), true), StatusOk);
  EXPECT_EQ(buffer[0], 3);
  EXPECT_EQ(buffer[SectorSize], 4);
  // Sectors beyond the end of the medium are missing sectors, not a success with nothing read.
  EXPECT_EQ(drive.Transfer('A', 8, 4, buffer.data(), true), StatusDataError);
  EXPECT_EQ(drive.Transfer('A', 10, 1, buffer.data(), true), StatusDataError);
  EXPECT_EQ(drive.Transfer('A', 0, 0, buffer.data(), true), StatusNoResponse);
  drive.Close();

  ASSERT_TRUE(drive.Open('A', true));
  std::fill(buffer.begin(), buffer.end(), 0xEE);
  EXPECT_EQ(drive.Transfer('A', 1, 1, buffer.data(), false), StatusOk);
  drive.Close();
  EXPECT_EQ(testing::ReadFile(dir / "disk.img")[SectorSize], 0xEE);
  EXPECT_EQ(testing::ReadFile(dir / "disk.img")[2 * SectorSize], 3);

  // A medium that ends inside a sector: that sector is not there either.
  testing::WriteFile(dir / "short.img", std::vector<uint8_t>(100000, 0xEE));
  TRawDeviceDrive shortDrive(dir / "short.img");
  ASSERT_TRUE(shortDrive.Open('A', false)) << shortDrive.OpenFailure();
  EXPECT_EQ(shortDrive.MediumSectors(), 195u);
  shortDrive.Close();
  EXPECT_EQ(shortDrive.MediumSectors(), 0u);

  TRawDeviceDrive missing(dir / "missing.img");
  EXPECT_FALSE(missing.Open('A', false));
  EXPECT_NE(missing.OpenFailure().find("missing.img: No such file or directory"), std::string::npos)
      << missing.OpenFailure();
}

// Where the system answers no length or geometry request for a device (Wine's block devices), the
// end of the medium is where a read first comes back short of a whole sector.
TEST(RawDeviceDrive, FindsTheEndOfTheMediumByReading) {
  testing::TScratchDir dir;
  for (const size_t bytes : {size_t{100000}, size_t{10 * SectorSize}, size_t{0}}) {
    testing::WriteFile(dir / "medium.img", std::vector<uint8_t>(bytes, 0xEE));
    HANDLE file = CreateFileW(WidePath(dir / "medium.img").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(MediumEndByReading(file), bytes / SectorSize * SectorSize) << bytes;
    ::CloseHandle(file);
  }
}

// Sectors past 2 GiB of a large device are read and written at their own place, not at the end
// of the transfer before.
TEST(RawDeviceDrive, TransfersPastTwoGibibytesAtTheirPlace) {
  testing::TScratchDir dir;
  constexpr uint32_t farSector = 4194305;  // its offset does not fit a signed 32-bit position
  HANDLE file = CreateFileW(WidePath(dir / "large.img").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(farSector + 8) * SectorSize;
  ASSERT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file));  // sparse on most systems
  ::CloseHandle(file);
  TRawDeviceDrive drive(dir / "large.img");
  ASSERT_TRUE(drive.Open('A', true)) << drive.OpenFailure();
  std::vector<uint8_t> buffer(SectorSize, 0xAB);
  EXPECT_EQ(drive.Transfer('A', farSector, 1, buffer.data(), false), StatusOk);
  std::vector<uint8_t> back(SectorSize);
  EXPECT_EQ(drive.Transfer('A', 1, 1, back.data(), true), StatusOk);
  EXPECT_EQ(back, std::vector<uint8_t>(SectorSize, 0)) << "the far write landed near the start";
  EXPECT_EQ(drive.Transfer('A', farSector, 1, back.data(), true), StatusOk);
  EXPECT_EQ(back, buffer);
  drive.Close();
}

}  // namespace
}  // namespace dravik
