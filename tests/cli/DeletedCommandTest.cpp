// dravik-cli list --deleted and recover as scripts meet them: lines, JSON, exit codes, and the
// error lines of paths that name nothing and of files that cannot come back.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "TestSupport.h"
#include "fixtures/Fat12Builder.h"

namespace dravik {
namespace {

using fixtures::TEntry;
using fixtures::TFat12Builder;
using testing::RunCommand;
using testing::TCommandResult;
using testing::TScratchDir;

// DRAVIK_CLI names the program under test; every test starts it as a separate process through
// RunCommand and reads its exit code and both output streams.
const std::string Cli = DRAVIK_CLI;
constexpr int Root = TFat12Builder::RootDir;

// Builds a deleted directory entry with one fixed write stamp, which is why every listing line
// below shows 2003年4月5日 6:7:8; an empty long name leaves the entry with its 8.3 name only.
TEntry Deleted(const std::string& shortName, uint16_t first, uint32_t size, std::u16string longName = u"") {
  TEntry e;
  e.shortName = shortName;
  e.longName = std::move(longName);
  e.deleted = true;
  e.firstCluster = first;
  e.size = size;
  e.writeStamp = fixtures::DosStamp(2003, 4, 5, 6, 7, 8);
  return e;
}

// Two deleted files of one restored name, one with a long name, one whose first cluster a live
// file took, in the root.
std::string DeletedDisk(const TScratchDir& dir) {
  TFat12Builder disk;
  // AddFile returns the live file's first cluster, which the TAKEN entry below reuses so that its
  // data counts as taken.
  const uint16_t live = disk.AddFile(Root, [] {
    TEntry e;
    e.shortName = "LIVE    TXT";
    return e;
  }(), "live");
  // Each deleted file's data sits in a cluster of its own (100, 101, 102), so a recovered file can
  // be checked byte for byte.
  disk.WriteCluster(100, "first");
  // AGAIN and BGAIN differ only in the first byte, which deletion loses, so both list as _GAIN.TXT
  // and clash on recovery.
  disk.AddEntry(Root, Deleted("AGAIN   TXT", 100, 5));
  disk.WriteCluster(101, "second");
  disk.AddEntry(Root, Deleted("BGAIN   TXT", 101, 6));
  disk.WriteCluster(102, "long one");
  disk.AddEntry(Root, Deleted("LONGNA~1TXT", 102, 8, u"long name.txt"));
  // TAKEN points at the live file's cluster, so it lists as overwritten, gets no byte runs and is
  // left out of the byte total of recover.
  disk.AddEntry(Root, Deleted("TAKEN   TXT", live, 4));
  disk.WriteTo(dir / "deleted.img");
  return dir / "deleted.img";
}

TEST(DeletedCommands, ListDeletedPrintsALineEachAndJsonWithStatesAndRuns) {
  TScratchDir dir;
  const std::string image = DeletedDisk(dir);
  const TCommandResult text = RunCommand({Cli, "list", image, "--deleted"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // Lines follow directory order; the lost first byte shows as '_', and where a long name exists
  // it stands in place of the 8.3 name.
  EXPECT_EQ(text.out,
            "*  A     5  2003年4月5日 6:7:8  recoverable  \\_GAIN.TXT\n"
            "*  A     6  2003年4月5日 6:7:8  recoverable  \\_GAIN.TXT\n"
            "*  A     8  2003年4月5日 6:7:8  recoverable  \\long name.txt\n"
            "*  A     4  2003年4月5日 6:7:8  overwritten  \\_AKEN.TXT\n");
  const TCommandResult json = RunCommand({Cli, "list", image, "--deleted", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const nlohmann::json nodes = nlohmann::json::parse(json.out);
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[2]["path"], "long name.txt");
  EXPECT_EQ(nodes[2]["long_name"], "long name.txt");
  EXPECT_EQ(nodes[2]["short_name"], "LONGNA~1.TXT");
  EXPECT_EQ(nodes[2]["state"], "recoverable");
  // With one-sector clusters and the first data cluster at sector 33, cluster 102 lies at sector
  // 33 + (102 - 2) = 133, that is byte 133 * 512 = 68096.
  EXPECT_EQ(nodes[2]["byte_runs"], nlohmann::json::parse(R"([{"file_offset":0,"img_offset":68096,"len":8}])"));
  // 9728 + 4 * 32 = 9856: the short entry is the fifth slot, since the long-name slot comes just
  // before it.
  EXPECT_EQ(nodes[2]["entry_offset"], 9728 + 4 * 32) << "after LIVE, AGAIN, BGAIN and the long-name entry";
  EXPECT_EQ(nodes[3]["state"], "overwritten");
  EXPECT_TRUE(nodes[3]["byte_runs"].empty());
  EXPECT_TRUE(nodes[0]["long_name"].is_null());

  // --map is not taken together with list --deleted; exit code 2 keeps such a usage error apart
  // from the 1 of a run that failed.
  EXPECT_EQ(RunCommand({Cli, "list", image, "--deleted", "--map", dir / "x.map"}).exitCode, 2);
}

TEST(DeletedCommands, RecoverReportsWhatItCannotWriteAndNamesThatNameNothing) {
  TScratchDir dir;
  const std::string image = DeletedDisk(dir);
  // Kept so the end of the test can show that no recover run writes to the image.
  const std::vector<uint8_t> before = testing::ReadFile(image);

  // One path names a file and one names nothing: the run stops before writing anything, even the
  // valid file, and the output folder is not created.
  TCommandResult r = RunCommand({Cli, "recover", image, dir / "none", "\\long name.txt", "nothing.txt"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("nothing.txt: no deleted file or folder of"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "none")) << "nothing written when a path names nothing";

  // With no paths every deleted entry is tried: AGAIN comes first and takes _GAIN.TXT, BGAIN
  // clashes, TAKEN is overwritten; 13 = 5 + 8 bytes written of 19 = 5 + 6 + 8, TAKEN's 4 bytes
  // counting in neither.
  r = RunCommand({Cli, "recover", image, dir / "out"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("\\_AKEN.TXT: not recovered: its first cluster belongs to a live file now"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("\\_GAIN.TXT: not recovered: its name here is that of another file"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("recovered 2 files and 0 folders, 13 bytes of 19"), std::string::npos) << r.err;
  const std::vector<uint8_t> first = testing::ReadFile(dir / "out/_GAIN.TXT");
  EXPECT_EQ(std::string(first.begin(), first.end()), "first");
  const std::vector<uint8_t> named = testing::ReadFile(dir / "out/long name.txt");
  EXPECT_EQ(std::string(named.begin(), named.end()), "long one");

  // A path with '/' names the same file as one with '\\'; only that file is written, so the folder
  // holds a single entry.
  r = RunCommand({Cli, "recover", image, dir / "one", "/long name.txt"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "one"), std::filesystem::directory_iterator()), 1);
  EXPECT_TRUE(testing::ReadFile(image) == before) << "the image is never written";
}

// A deleted folder of Chinese 8.3 name: the lost first byte was the lead byte of 中, so what is left
// ends in a lead byte, which the "\" after it must not join into one character.
TEST(DeletedCommands, PathsBelowADeletedChineseFolderKeepTheirSeparators) {
  TScratchDir dir;
  TFat12Builder disk;
  TEntry folder = Deleted("\xD6\xD0\xCE\xC4\xC4\xBF\xC2\xBC   ", 0, 0);  // 中文目录 in GBK
  // Attribute 0x10 makes the entry a folder.
  folder.attr = 0x10;
  const int gone = disk.AddDir(Root, folder);
  // The folder's own cluster is freed in the FAT, as deletion leaves it, so its contents are
  // reached only through the deleted entry.
  disk.SetFat(disk.DirCluster(gone), 0);
  disk.WriteCluster(300, "inner bytes");
  // The inner file is deleted as well and lives in the deleted folder's cluster.
  disk.AddEntry(gone, Deleted("INNER   TXT", 300, 11));
  disk.WriteTo(dir / "gone.img");
  const std::string image = dir / "gone.img";

  const TCommandResult text = RunCommand({Cli, "list", image, "--deleted"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // In the default encoding the folder's trailing lone lead byte prints as %BC, and the '\\' after
  // it stays a separator.
  EXPECT_NE(text.out.find("  recoverable  \\_\xE5\xBD\xA2\xE5\x93\xAA\xE6\x9F\xAF%BC\\_NNER.TXT\n"), std::string::npos)
      << text.out;
  const TCommandResult gbk = RunCommand({Cli, "--encoding", "gbk", "list", image, "--deleted"});
  // With --encoding gbk the name's bytes print as they are stored, the first one still shown as
  // '_'.
  EXPECT_NE(gbk.out.find("\\_\xD0\xCE\xC4\xC4\xBF\xC2\xBC\\_NNER.TXT\n"), std::string::npos) << "the bytes as they are";

  // The printed path and the JSON one both name it for recover.
  for (const std::string path : {"\\_\xE5\xBD\xA2\xE5\x93\xAA\xE6\x9F\xAF%BC\\_NNER.TXT",
                                  "_\xE5\xBD\xA2\xE5\x93\xAA\xE6\x9F\xAF%BC/_NNER.TXT"}) {
    // The two paths differ in length, the first having a leading backslash and two-byte
    // separators, so each run gets its own output folder.
    const std::string out = dir / ("out" + std::to_string(path.size()));
    const TCommandResult r = RunCommand({Cli, "recover", image, out, path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Both forms of the path bring the file back under the folder name the listing printed.
    const std::vector<uint8_t> bytes = testing::ReadFile(out + "/_\xE5\xBD\xA2\xE5\x93\xAA\xE6\x9F\xAF%BC/_NNER.TXT");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "inner bytes");
  }
}

}  // namespace
}  // namespace dravik
