// The file names of extracted entries: names that do not decode, or that hold a "%", each get a
// file of their own, so that one entry never replaces another's file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "TestSupport.h"

namespace dravik {
namespace {

using fixtures::TEntry;
using fixtures::TFat12Builder;

TEST(ExtractNames, NamesThatLookAlikeAfterEscapingStayApart) {
  testing::TScratchDir dir;
  TFat12Builder disk;
  struct Case {
    const char* shortName;
    const char* content;
    const char* fileName;
  } cases[] = {
      {"\xFF" "FF     TXT", "bad byte", "%FFFF.TXT"},
      {"%FFFF   TXT", "percent", "%25FFFF.TXT"},
      {"%ZZ     TXT", "plain percent", "%ZZ.TXT"},
  };
  for (const Case& c : cases) {
    TEntry e;
    e.shortName = c.shortName;
    disk.AddFile(TFat12Builder::RootDir, e, c.content);
  }
  TFloppyImg image;
  ASSERT_EQ(testing::LoadBuilt(image, disk, dir), LoadedRaw);
  image.ExtractTree(image.Root.get(), dir / "out");
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir / "out")) ++files;
  EXPECT_EQ(files, std::size(cases));
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = testing::ReadFile(dir / ("out/" + std::string(c.fileName)));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.content) << c.fileName;
  }
}

}  // namespace
}  // namespace dravik
