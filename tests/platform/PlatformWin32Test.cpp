// The Windows platform layer: sharing of the open image, same-file checks by file index, the
// working folder from GetTempPathW, long paths, and the platform family from GetVersionExA.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "TestSupport.h"
#include "platform/FileCopy.h"
#include "platform/FileHandle.h"
#include "platform/HostPlatform.h"
#include "platform/PathInfo.h"
#include "platform/SameFile.h"
#include "platform/WidePath.h"
#include "platform/WorkFolder.h"

namespace dravik {
namespace {

using testing::TScratchDir;

TEST(FileHandle, OpensWithoutSharingAndReadsAtOffsets) {
  TScratchDir dir;
  testing::WriteFile(dir / "f", {1, 2, 3});
  int error = 0;
  THandle h = OpenForReading(dir / "f", &error);
  ASSERT_GT(h, 0);
  uint8_t bytes[8] = {};
  // ReadAt starts at offset 1 of the three-byte file, so only bytes 2 and 3 are left: it returns 2
  // for the 8-byte buffer, and bytes[0] is 2.
  EXPECT_EQ(ReadAt(h, 1, bytes, sizeof bytes), 2u);
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(HandleSize(h), 3);
  // Held without sharing: no writer gets in, under any name of the file.
  EXPECT_EQ(CreateFresh(dir / "f", &error), FailedHandle);
  EXPECT_EQ(error, EBUSY);
  ASSERT_TRUE(testing::MakeFolder(dir / "sub"));
  // The folder sub is made first so that sub/../f resolves to the same file. The refusal follows
  // the open file, not the spelling of its path.
  EXPECT_EQ(CreateFresh(dir / "sub/../f", &error), FailedHandle);
  // An empty read is taken as the refusal here. The file itself still holds three bytes, as the
  // last check after closing shows.
  EXPECT_EQ(testing::ReadFile(dir / "f").size(), 0u) << "not even readers";
  CloseHandle(h);
  // CloseHandle takes the variable by reference and leaves it as NoHandle.
  EXPECT_EQ(h, NoHandle);
  EXPECT_EQ(testing::ReadFile(dir / "f"), (std::vector<uint8_t>{1, 2, 3}));
}

// A file hard-linked to the working folder's image (or to a converted image) keeps what it held:
// the image is made anew, not emptied and written through the other name.
TEST(FileHandle, CreateFreshNeverWritesThroughAHardLink) {
  TScratchDir dir;
  testing::WriteFile(dir / "a.img", {'o', 'l', 'd'});
  ASSERT_TRUE(testing::MakeHardLink(dir / "a.img", dir / "copy.img"));
  int error = 0;
  THandle h = CreateFresh(dir / "a.img", &error);
  ASSERT_GT(h, 0) << error;
  // The handle is a new, empty file with no other name. The hard link copy.img still names the old
  // file.
  EXPECT_EQ(HandleSize(h), 0);
  EXPECT_TRUE(IsSoleOwnFile(h));
  EXPECT_EQ(WriteAt(h, 0, "new!", 4), 4u);
  CloseHandle(h);
  EXPECT_EQ(testing::ReadFile(dir / "a.img"), (std::vector<uint8_t>{'n', 'e', 'w', '!'}));
  EXPECT_EQ(testing::ReadFile(dir / "copy.img"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_FALSE(IsSameFile(dir / "a.img", dir / "copy.img"));
  // Nothing of the new file's own name is left beside it.
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(WidePath(dir / "a.img.new*").c_str(), &found);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE);
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  // A folder under the name stays, and nothing is made.
  ASSERT_TRUE(testing::MakeFolder(dir / "folder"));
  EXPECT_EQ(CreateFresh(dir / "folder", &error), FailedHandle);
  // Only a non-zero error is required here, not any particular errno value.
  EXPECT_NE(error, 0);
}

TEST(FileHandle, RefusesWhatIsNotAFile) {
  TScratchDir dir;
  int error = 0;
  // Windows failures come back as errno values: EISDIR for a folder, ENOENT for a missing name,
  // and EINVAL for the device name NUL.
  EXPECT_EQ(OpenForReading(dir.Path(), &error), FailedHandle);
  EXPECT_EQ(error, EISDIR);
  EXPECT_EQ(OpenForReading(dir / "missing", &error), FailedHandle);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(OpenForReading("NUL", &error), FailedHandle);
  EXPECT_EQ(error, EINVAL);
  THandle failed = FailedHandle;
  // Closing a failed handle leaves the variable as FailedHandle. Only an open handle is reset to
  // NoHandle.
  CloseHandle(failed);
  EXPECT_EQ(failed, FailedHandle);
}

TEST(SameFile, RecognisesOtherPathFormsAndHardLinksByFileIndex) {
  TScratchDir dir;
  testing::WriteFile(dir / "a.img", {0});
  testing::WriteFile(dir / "b.img", {0});
  ASSERT_TRUE(testing::MakeFolder(dir / "sub"));
  ASSERT_TRUE(testing::MakeHardLink(dir / "a.img", dir / "sub/hard.img"));
  EXPECT_TRUE(IsSameFile(dir / "a.img", dir / "sub/../a.img"));
  // Different letter case, backslashes and a hard link all still match, because the comparison is
  // by file index rather than by path text.
  EXPECT_TRUE(IsSameFile(dir / "a.img", dir / "SUB\\HARD.IMG"));
  EXPECT_FALSE(IsSameFile(dir / "a.img", dir / "b.img"));
  // A path that does not exist compares as a different file; it is not an error.
  EXPECT_FALSE(IsSameFile(dir / "a.img", dir / "missing"));
  int error = 0;
  THandle h = OpenForReading(dir / "a.img", &error);
  ASSERT_GT(h, 0);
  // The open image is held without sharing and is still recognised by another of its names.
  EXPECT_TRUE(IsSameFile(h, dir / "sub/hard.img"));
  EXPECT_FALSE(IsSameFile(h, dir / "b.img"));
  CloseHandle(h);
}

TEST(FileCopy, NeverEmptiesItsSourceThroughAHardLink) {
  TScratchDir dir;
  testing::WriteFile(dir / "a.img", {1, 2, 3});
  ASSERT_TRUE(testing::MakeHardLink(dir / "a.img", dir / "hard.img"));
  // Copying onto a hard link of the source would empty the source when the target is truncated.
  // The copy is refused with a message instead, and a.img keeps 1, 2, 3.
  EXPECT_NE(CopyImageFile(dir / "a.img", dir / "hard.img").find("is the image being copied"), std::string::npos);
  EXPECT_EQ(testing::ReadFile(dir / "a.img"), (std::vector<uint8_t>{1, 2, 3}));
  // An empty string from CopyImageFile means the copy succeeded.
  EXPECT_EQ(CopyImageFile(dir / "a.img", dir / "copy.img"), "");
  EXPECT_EQ(testing::ReadFile(dir / "copy.img"), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(WidePath, LongPathsTakeThePrefixAndWork) {
  TScratchDir dir;
  std::string path = dir.Path();
  // Each level adds about 26 characters, so twelve levels push the path beyond the usual
  // 260-character limit. The assertion below confirms it is over 300.
  for (int i = 0; i < 12; ++i) {
    path += "\\folder-with-a-long-name-" + std::to_string(i);
    ASSERT_TRUE(testing::MakeFolder(path)) << path.size();
  }
  ASSERT_GT(path.size(), 300u);
  EXPECT_EQ(WidePath(path + "\\x.img").rfind(L"\\\\?\\", 0), 0u);
  // A short path gets no prefix; its forward slashes only become backslashes.
  EXPECT_EQ(WidePath("C:/short/x.img"), L"C:\\short\\x.img");
  // 1474560 bytes is 2880 sectors of 512, a full 1.44 MB image.
  testing::WriteFile(dir / "x.img", std::vector<uint8_t>(1474560, 0));
  EXPECT_EQ(CopyImageFile(dir / "x.img", path + "/x.img"), "");
  EXPECT_EQ(FileSizeAt(path + "/x.img"), 1474560);
  EXPECT_TRUE(IsFolder(path));
  EXPECT_TRUE(PathExists(path + "/x.img"));
}

class WorkFolderTest : public ::testing::Test {
 protected:
  // GetTempPathW reads TMP afresh on each call.
  void SetUp() override { testing::SetEnvironment("TMP", tmp_.Path() + "\\"); }
  void TearDown() override { testing::SetEnvironment("TMP", old_); }
  TScratchDir tmp_;
  // old_ is read when the fixture is constructed, before SetUp changes TMP, so TearDown can
  // restore it. An unset TMP comes back as an empty string.
  std::string old_ = std::getenv("TMP") != nullptr ? std::getenv("TMP") : "";
};

TEST_F(WorkFolderTest, IsTheTemporaryFolderAndTheFixedName) {
  TWorkFolder folder = PrepareWorkFolder();
  EXPECT_EQ(folder.Error, "");
  // SetUp gives TMP a trailing backslash, and the folder name is joined after it with exactly one.
  EXPECT_EQ(folder.Path, tmp_.Path() + "\\~DiskImage~");
  EXPECT_TRUE(IsFolder(folder.Path));
  testing::WriteFile(folder.Path + "/a.img", {7});
  // Preparing an existing folder again succeeds and leaves its files as they were.
  EXPECT_EQ(PrepareWorkFolder().Error, "");
  EXPECT_EQ(testing::ReadFile(folder.Path + "/a.img"), std::vector<uint8_t>{7});
}

TEST_F(WorkFolderTest, RefusesALinkOrAFile) {
  testing::WriteFile(tmp_ / "~DiskImage~", {1});
  EXPECT_NE(PrepareWorkFolder().Error.find("not a folder"), std::string::npos);
  ASSERT_TRUE(testing::RemoveFile(tmp_ / "~DiskImage~"));
  ASSERT_TRUE(testing::MakeFolder(tmp_ / "elsewhere"));
  if (!testing::MakeSymbolicLink(tmp_ / "elsewhere", tmp_ / "~DiskImage~"))
    GTEST_SKIP() << "this system makes no folder links";
  EXPECT_NE(PrepareWorkFolder().Error.find("junction or a symbolic link"), std::string::npos);
}

TEST(HostPlatform, IsTheFamilyWindowsReports) {
  OSVERSIONINFOA version{};
  // GetVersionExA fails unless the structure size is filled in first.
  version.dwOSVersionInfoSize = sizeof version;
  ASSERT_TRUE(GetVersionExA(&version));
  EXPECT_EQ(HostPlatformId(), version.dwPlatformId);
  EXPECT_EQ(HostPlatformId(), 2u) << "every Windows that runs this build is of the NT family";
}

}  // namespace
}  // namespace dravik
