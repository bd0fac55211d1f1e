// dravik-cli's deleted entries and recovery beside The Sleuth Kit: names, sizes and byte runs as
// fls and fiwalk give them, recovered bytes as icat -r gives them, on disks mtools and Dravik wrote.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <regex>

#include "TestSupport.h"
#include "fat/DirEntry.h"
#include "fat/FatChain.h"

namespace dravik {
namespace {

using testing::RunCommand;
using testing::TCommandResult;
using testing::TScratchDir;

// Checks dravik-cli's deleted-entry listing and recovery against The Sleuth Kit on real FAT
// images. SleuthKitDeleted takes inode numbers from fls, then sizes and byte runs from fiwalk's
// XML, all keyed by lower-case path. CompareWithSleuthKit then runs list --deleted --json and
// recover --skip-allocated and compares paths, sizes, byte runs and recovered bytes, the bytes
// against icat -r. The images come from mtools or from dravik-cli itself. TakeCluster can mark a
// cluster live afterwards, and the tests skip when any of the tools is absent. Cli holds the path
// of the built dravik-cli.
const std::string Cli = DRAVIK_CLI;

// Folds case byte by byte so paths from the two tools can be compared.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Fills bytes with a set pattern: the seed shifts it per file, and i >> 7 adds one every 128
// bytes, so the i * 131 pattern does not repeat every 256 bytes.
std::string Bytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 7)) & 0xFF);
  return bytes;
}

void Must(const std::vector<std::string>& argv) {
  const TCommandResult r = RunCommand(argv);
  // The failure message prints argv[1], so argv needs at least two elements; every call here
  // passes more.
  ASSERT_EQ(r.exitCode, 0) << argv[0] << " " << argv[1] << ": " << r.err;
}

// Holds the inode as fls prints it, the size from fiwalk, and the byte runs as pairs of image
// offset and length.
struct TTskFile {
  std::string inode;
  uint64_t size = 0;
  std::vector<std::pair<uint64_t, uint64_t>> runs;
};

// The deleted files and folders fls and fiwalk find, by lower-case path; orphans and dot entries
// left out. A short name Sleuth Kit cannot decode shows as "^".
std::map<std::string, TTskFile> SleuthKitDeleted(const std::string& image, const TScratchDir& dir) {
  std::map<std::string, TTskFile> found;
  // -r recurses, -d lists deleted entries only and -p prints full paths.
  const TCommandResult fls = RunCommand({"fls", "-r", "-d", "-p", image});
  EXPECT_EQ(fls.exitCode, 0) << fls.err;
  // Matches two type letters, the '*' that marks a deleted entry, the inode, an optional
  // "(realloc)", a tab and the path; lines that do not match are skipped.
  const std::regex line(R"(^[-a-z]/[-a-z] \* (\d+)(?:\(realloc\))?:\t(.*)$)");
  std::smatch m;
  for (size_t start = 0, end; (end = fls.out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string text = fls.out.substr(start, end - start);
    if (!std::regex_match(text, m, line)) continue;
    const std::string path = m[2];
    // Files under $OrphanFiles have no real parent folder, so they are left out.
    if (path.rfind("$OrphanFiles", 0) == 0) continue;
    found[Lower(path)].inode = m[1];
  }
  const TCommandResult fiwalk = RunCommand({"fiwalk", "-X", dir / "fiwalk.xml", image});
  EXPECT_EQ(fiwalk.exitCode, 0) << fiwalk.err;
  const std::vector<uint8_t> xmlBytes = testing::ReadFile(dir / "fiwalk.xml");
  const std::string xml(xmlBytes.begin(), xmlBytes.end());
  const std::regex object(R"(<fileobject>([\s\S]*?)</fileobject>)");
  const std::regex run(R"(<byte_run file_offset='\d+' fs_offset='\d+' img_offset='(\d+)' len='(\d+)'/>)");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), object); it != std::sregex_iterator(); ++it) {
    const std::string body = (*it)[1];
    std::smatch name, size;
    // Keeps only unallocated file objects that have both a name and a size; objects that fls did
    // not list are skipped.
    if (body.find("<unalloc>1</unalloc>") == std::string::npos ||
        !std::regex_search(body, name, std::regex("<filename>(.*)</filename>")) ||
        !std::regex_search(body, size, std::regex("<filesize>(\\d+)</filesize>")))
      continue;
    auto f = found.find(Lower(name[1]));
    if (f == found.end()) continue;
    f->second.size = std::stoull(size[1]);
    // Byte runs are kept in XML order, which the comparison needs because it compares the vectors
    // as a whole.
    for (auto r = std::sregex_iterator(body.begin(), body.end(), run); r != std::sregex_iterator(); ++r)
      f->second.runs.emplace_back(std::stoull((*r)[1]), std::stoull((*r)[2]));
  }
  return found;
}

// Compares list --deleted --json and recover --skip-allocated with The Sleuth Kit; returns the
// number of deleted files compared.
size_t CompareWithSleuthKit(const std::string& image, const TScratchDir& dir) {
  const std::map<std::string, TTskFile> tsk = SleuthKitDeleted(image, dir);
  const TCommandResult list = RunCommand({Cli, "list", image, "--deleted", "--json"});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  const nlohmann::json ours = nlohmann::json::parse(list.out);
  std::map<std::string, nlohmann::json> byPath;
  for (const nlohmann::json& e : ours) {
    EXPECT_TRUE(e["deleted"].get<bool>());
    byPath[Lower(e["path"])] = e;
  }
  // The counts must agree, including paths with '^'; those paths only skip the lookup below, since
  // such a path cannot equal one of ours.
  EXPECT_EQ(byPath.size(), tsk.size()) << image;
  for (const auto& [path, file] : tsk) {
    if (path.find('^') != std::string::npos) continue;
    EXPECT_EQ(byPath.count(path), 1u) << path << " of " << image;
  }

  EXPECT_EQ(RunCommand({Cli, "recover", image, dir / "out", "--skip-allocated"}).exitCode, 0);
  size_t files = 0;
  for (const auto& [path, file] : tsk) {
    const auto e = byPath.find(path);
    // Folders, and files that have no entry of ours, are not counted or compared.
    if (e == byPath.end() || e->second["dir"].get<bool>()) continue;
    ++files;
    EXPECT_EQ(e->second["size"].get<uint64_t>(), file.size) << path;
    std::vector<std::pair<uint64_t, uint64_t>> runs;
    // Our runs that skip allocated clusters must equal fiwalk's runs, offset and length, pair by
    // pair.
    for (const nlohmann::json& r : e->second["byte_runs_skipping_allocated"])
      runs.emplace_back(r["img_offset"].get<uint64_t>(), r["len"].get<uint64_t>());
    EXPECT_EQ(runs, file.runs) << path;
    const TCommandResult icat = RunCommand({"icat", "-r", image, file.inode});
    const std::vector<uint8_t> recovered = testing::ReadFile(dir / ("out/" + std::string(e->second["path"])));
    // The file written by recover --skip-allocated must equal what icat -r recovers for the same
    // inode.
    EXPECT_EQ(std::string(recovered.begin(), recovered.end()), icat.out) << path;
  }
  return files;
}

bool HaveOracles() {
  return testing::HaveProgram("fls") && testing::HaveProgram("fiwalk") && testing::HaveProgram("icat") &&
         testing::HaveProgram("mformat");
}

// Gives cluster, in both FAT copies of a 1.44 MB image, to a live file: the end-of-chain mark.
void TakeCluster(const std::string& image, uint16_t cluster) {
  std::vector<uint8_t> bytes = testing::ReadFile(image);
  // On a 1.44 MB disk each FAT copy is 9 sectors long and starts at byte 512 or 5120; both copies
  // get the end-of-chain mark.
  for (size_t copy = 0; copy < 2; ++copy) StoreFat12Entry(bytes.data() + 512 + copy * 9 * 512, 9 * 512, cluster, EndOfChain);
  testing::WriteFile(image, bytes);
}

TEST(SleuthKit, DeletedEntriesOfAnMtoolsDiskAreWhatFlsFiwalkAndIcatFind) {
  if (!HaveOracles()) GTEST_SKIP() << "The Sleuth Kit or mtools is missing";
  TScratchDir dir;
  const std::string image = dir / "mtools.img";
  // -C creates the image file and -f 1440 sets the 1.44 MB size.
  Must({"mformat", "-C", "-f", "1440", "-i", image, "::"});
  const std::vector<std::pair<std::string, size_t>> files{
      {"first.bin", 3000}, {"A Long File Name.txt", 1500}, {"KEEP.TXT", 700}, {"exact13chars.", 9000}, {"e.mp", 0}};
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string bytes = Bytes(files[i].second, static_cast<unsigned>(i));
    testing::WriteFile(dir / files[i].first, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    Must({"mcopy", "-i", image, dir / files[i].first, "::"});
  }
  Must({"mmd", "-i", image, "::Folder With Long Name"});
  Must({"mmd", "-i", image, "::Folder With Long Name/SUB"});
  Must({"mcopy", "-i", image, dir / "KEEP.TXT", "::Folder With Long Name/inner file.txt"});
  Must({"mcopy", "-i", image, dir / "first.bin", "::Folder With Long Name/SUB/deep.bin"});
  Must({"mmd", "-i", image, "::LIVE"});
  Must({"mcopy", "-i", image, dir / "KEEP.TXT", "::LIVE/gone.txt"});
  // KEEP.TXT and LIVE stay live, and everything else ends up deleted, including through mdeltree.
  Must({"mdel", "-i", image, "::first.bin", "::A Long File Name.txt", "::exact13chars.", "::e.mp", "::LIVE/gone.txt"});
  Must({"mdeltree", "-i", image, "::Folder With Long Name"});
  // A live file's cluster in the middle of a deleted one: Sleuth Kit steps over it.
  TakeCluster(image, 4);
  EXPECT_GE(CompareWithSleuthKit(image, dir), 6u);
}

TEST(SleuthKit, DeletedEntriesOfADravikDiskAreWhatFlsFiwalkAndIcatFind) {
  if (!HaveOracles()) GTEST_SKIP() << "The Sleuth Kit or mtools is missing";
  TScratchDir dir;
  const std::string image = dir / "dravik.img";
  Must({Cli, "new", image});
  testing::MakeFolder(dir / "src");
  testing::MakeFolder(dir / "src/资料 folder");
  const std::vector<std::pair<std::string, size_t>> files{
      {"src/报告.txt", 2000}, {"src/资料 folder/笔记 long name.txt", 5000}, {"src/plain.bin", 600}, {"src/资料 folder/ASCII.TXT", 100}};
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string bytes = Bytes(files[i].second, static_cast<unsigned>(i + 7));
    testing::WriteFile(dir / files[i].first, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  Must({Cli, "add", image, dir / "src/报告.txt", dir / "src/plain.bin", dir / "src/资料 folder"});
  Must({Cli, "delete", image, "\\报告.txt"});
  Must({Cli, "delete", image, "-r", "\\资料 folder"});
  // plain.bin is named here by its upper-case short name.
  Must({Cli, "delete", image, "\\PLAIN.BIN"});
  EXPECT_GE(CompareWithSleuthKit(image, dir), 3u);
}

}  // namespace
}  // namespace dravik
