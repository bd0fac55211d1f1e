// Images whose conversion the raw check would refuse are refused before anything is written:
// a few hundred bytes, or a file of holes, must never fill the working folder.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "TestSupport.h"
#include "fixtures/HostileImages.h"

namespace dravik {
namespace {

size_t EntryCount(const std::string& folder) {
  size_t count = 0;
  if (DIR* d = opendir(folder.c_str())) {
    while (readdir(d) != nullptr) ++count;
    closedir(d);
  }
  return count;
}

TEST(OversizedConversion, IsRefusedWithoutWritingAByte) {
  testing::TScratchDir dir;
  testing::TScratchDir temporary;
  const testing::TTemporaryFolderOverride ownWorkFolder(temporary.Path());
  for (const fixtures::THostileImage& hostile : fixtures::OversizedConversions()) {
    const std::string path = dir / hostile.name;
    fixtures::WriteHostileImage(path, hostile);
    TFloppyImg image;
    testing::TCapture log(image);
    const size_t before = EntryCount(image.WorkDir);
    EXPECT_EQ(image.LoadImage(path), LoadNothing) << hostile.name;
    EXPECT_TRUE(log.lines.empty()) << hostile.name << ": a refused conversion reports nothing";
    EXPECT_EQ(image.Root, nullptr);
    EXPECT_GT(image.ImageHandle, 0) << hostile.name << ": the given file stays the open one";
    EXPECT_EQ(access(image.TempImagePath.c_str(), F_OK), -1) << hostile.name;
    EXPECT_EQ(EntryCount(image.WorkDir), before) << hostile.name;
  }
}

}  // namespace
}  // namespace dravik
