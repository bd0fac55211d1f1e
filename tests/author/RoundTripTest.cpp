// A tree added to a blank image and extracted again by the session comes back as it was: names
// (Chinese included), contents and write times to the FAT's two seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "author/AuthorTestSupport.h"
#include "author/VolumeEdit.h"
#include "platform/DosStamp.h"

namespace dravik {
namespace {

namespace fs = std::filesystem;
using testing::FileSource;
using testing::FolderSource;

// Reads the whole file as bytes. If the file is missing, nothing is read and the result is empty,
// so the comparisons below fail instead of crashing.
std::string Content(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(RoundTripTest, ExtractGivesBackTheTreeThatWasAdded) {
  testing::TScratchDir dir;
  // While `temporary` lives, the temporary folder is pointed into the scratch directory.
  testing::TTemporaryFolderOverride temporary(dir.Path());
  // The seconds are even because FAT stores them in two-second units, so 12 survives the round
  // trip exactly.
  const uint32_t stamp = fixtures::DosStamp(2012, 8, 9, 10, 11, 12);
  const TSourceEntry tree =
      FolderSource("项目 Project",
                   {FileSource("说明文件.txt", "中文内容", stamp),
                    FileSource("README.TXT", std::string(5000, 'r'), stamp), FolderSource("空目录", {}, stamp),
                    FolderSource("Sub Folder", {FileSource("a rather long file name.data", "d", stamp)}, stamp)},
                   stamp);
  TVolume volume = testing::BlankVolume(1440);
  // An empty folder path is the root.
  ASSERT_EQ(AddSource(volume, "", tree, false), "");
  const std::string image = testing::SaveVolume(volume, dir);

  TFloppyImg session;
  ASSERT_EQ(session.LoadImage(image), LoadedRaw);
  const fs::path out = fs::path(dir.Path()) / "out";
  fs::create_directories(out);
  // Extracts from the loaded root into `out`, so `out` is created first.
  session.ExtractTree(session.Root.get(), out.string());

  // u8path reads the UTF-8 literal as UTF-8, whatever the platform's narrow encoding is.
  const fs::path top = out / fs::u8path("项目 Project");
  EXPECT_EQ(Content(top / fs::u8path("说明文件.txt")), "中文内容");
  EXPECT_EQ(Content(top / "README.TXT"), std::string(5000, 'r'));
  EXPECT_TRUE(fs::is_directory(top / fs::u8path("空目录")));
  EXPECT_EQ(Content(top / "Sub Folder" / "a rather long file name.data"), "d");
  timespec written{};
  ASSERT_TRUE(DosStampToTime(stamp, written));
  // Both sides become whole seconds since the epoch. The file time goes through the system clock,
  // and the stamp goes through DosStampToTime.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::file_clock::to_sys(fs::last_write_time(top / "README.TXT")).time_since_epoch());
  EXPECT_EQ(seconds.count(), written.tv_sec);
}

}  // namespace
}  // namespace dravik
