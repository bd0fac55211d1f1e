// dravik-cli building disks, read back by tools no one here wrote: new of every size, add of a
// folder with Chinese names and back out through extract, the changes, and every bad input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "fixtures/ImageWriters.h"

namespace dravik {
namespace {

using testing::RunCommand;
using testing::TCommandResult;
using testing::TScratchDir;

// Path of the program under test, set at build time through the DRAVIK_CLI macro. Every Cli call
// uses it, and so do the setpriv and sh runs below.
const std::string CliPath = DRAVIK_CLI;

// The program path goes in front as argv[0]. args is taken by value, so the caller's vector is
// left as it was.
TCommandResult Cli(std::vector<std::string> args) {
  args.insert(args.begin(), CliPath);
  return RunCommand(args);
}

void WriteText(const std::string& path, const std::string& text) {
  // The bytes are written exactly as given, with no newline added and no change of encoding. This
  // is how UTF-8 names and CRLF lines reach the image unchanged.
  testing::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// mtools reads short names in code page 936, as Chinese DOS does, through a configuration file of
// the test's own.
bool HaveTools() {
  // This is set on every call, not only the first. Together with MTOOLSRC below, every test that
  // checks for the tools gets both variables in its environment.
  testing::SetEnvironment("MTOOLS_SKIP_CHECK", "1");
  // The file is made once per process. Its name carries the process id, so test processes running
  // at the same time neither share nor delete each other's file, and atexit removes it when the
  // process ends.
  static const std::string config = [] {
    const std::string path = std::filesystem::temp_directory_path().string() + "/dravik-mtoolsrc-" + std::to_string(getpid());
    WriteText(path, "default_codepage=936\n");
    std::atexit([] { std::filesystem::remove(std::filesystem::temp_directory_path().string() + "/dravik-mtoolsrc-" + std::to_string(getpid())); });
    return path;
  }();
  testing::SetEnvironment("MTOOLSRC", config);
  // All three programs must be found on the path. Otherwise the test using NEEDS_TOOLS is skipped.
  return testing::HaveProgram("fsck.fat") && testing::HaveProgram("mdir") && testing::HaveProgram("mtype");
}
// Meant as the first statement of a test. GTEST_SKIP returns from the test body, so nothing after
// it runs when a tool is missing.
#define NEEDS_TOOLS() \
  if (!HaveTools()) GTEST_SKIP() << "needs dosfstools and mtools"

// fsck.fat -n calls the image clean; its output when it does not.
std::string FsckComplaint(const std::string& image) {
  // -n checks without writing any repair, so the check itself never changes the image under test.
  // An empty string means fsck exited 0.
  TCommandResult r = RunCommand({"fsck.fat", "-n", image});
  return r.exitCode == 0 ? std::string() : r.out + r.err;
}

// A file's content as mtype gives it; "(not read)" when it cannot.
std::string Mtype(const std::string& image, const std::string& path) {
  // "::" names a path inside the image given by -i. A failed read records a test failure and also
  // returns a text that no expected content here equals.
  TCommandResult r = RunCommand({"mtype", "-i", image, "::" + path});
  EXPECT_EQ(r.exitCode, 0) << path << ": " << r.err;
  return r.exitCode == 0 ? r.out : "(not read)";
}

// -/ walks every folder below the root and -a includes hidden entries. Only standard output is
// returned, so a failed run shows up as a name that the later find cannot find.
std::string Mdir(const std::string& image) { return RunCommand({"mdir", "-/", "-a", "-i", image, "::"}).out; }

std::string Text(const std::string& path) {
  // Raw bytes with no conversion, so every comparison against Text is byte-exact.
  std::vector<uint8_t> bytes = testing::ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

// Sets the last-write and last-access times as local times "YYYY-MM-DD HH:MM:SS".
void SetTimes(const std::string& path, const std::string& write, const std::string& access) {
  // strptime fills the fields from local-time text. tm_isdst = -1 lets mktime decide whether
  // summer time applies, so a July date is not shifted by an hour.
  auto parse = [](const std::string& text) {
    std::tm tm{};
    strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
    tm.tm_isdst = -1;
    return timespec{mktime(&tm), 0};
  };
  // utimensat takes the access time first and the modification time second, hence access before
  // write. Nanoseconds are always zero.
  const timespec times[2] = {parse(access), parse(write)};
  // AT_SYMLINK_NOFOLLOW acts on a link itself rather than its target. An ASSERT in a void helper
  // ends only this function, not the calling test.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::string AttrXattr(const std::string& path) {
  char text[16] = {};
  // At most 15 bytes are read into a zeroed 16-byte buffer. A missing or empty attribute gives "".
  // The "0x26" written by TSourceTree comes back as those 4 characters.
  const ssize_t n = getxattr(path.c_str(), "user.dravik.attr", text, sizeof text - 1);
  return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
}

nlohmann::json ListJson(const std::string& image) {
  // The program's own JSON listing carries attr, write_time, access_time, create_time and size,
  // which the mtools output does not give in a comparable form.
  TCommandResult r = Cli({"list", "--json", image});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return nlohmann::json::parse(r.out);
}

// Linear search by exact path. It returns a null json when no node matches, which callers test
// with is_null.
nlohmann::json Node(const nlohmann::json& nodes, const std::string& path) {
  for (const auto& n : nodes)
    if (n["path"] == path) return n;
  return nullptr;
}

// Counts only '\n' characters. A message ending in a single newline gives 1; one with no final
// newline gives 0.
size_t LineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Each size builds its own image and checks it from four sides: file length, fsck, mdir and the
// program's info and label commands. The later part checks the overwrite, default and bad-size
// rules.
TEST(CliAuthor, NewMakesEveryPcSizeThatFsckAndMtoolsRead) {
  NEEDS_TOOLS();
  TScratchDir dir;
  // Sizes in KB. Each image must be exactly kb * 1024 bytes; 1440, for example, gives 1,474,560.
  for (int kb : {160, 180, 320, 360, 720, 1200, 1440, 1680, 2880}) {
    const std::string image = dir / (std::to_string(kb) + ".img");
    // The label is given in mixed case and is expected back uppercased, so "Disk 360" becomes
    // "DISK 360".
    TCommandResult r = Cli({"new", image, "--size", std::to_string(kb), "--label", "Disk " + std::to_string(kb)});
    ASSERT_EQ(r.exitCode, 0) << kb << ": " << r.err;
    EXPECT_EQ(r.out, "created " + image + " (" + std::to_string(kb) + " KB, label DISK " + std::to_string(kb) + ")\n");
    EXPECT_EQ(std::filesystem::file_size(image), kb * 1024u);
    EXPECT_EQ(FsckComplaint(image), "") << kb;
    TCommandResult mdir = RunCommand({"mdir", "-i", image, "::"});
    EXPECT_EQ(mdir.exitCode, 0) << kb << ": " << mdir.err;
    EXPECT_NE(mdir.out.find("Volume in drive : is DISK " + std::to_string(kb)), std::string::npos) << mdir.out;
    EXPECT_NE(mdir.out.find("No files"), std::string::npos) << mdir.out;
    nlohmann::json boot = nlohmann::json::parse(Cli({"info", "--json", image}).out);
    // total_sectors counts 512-byte sectors, two per KB, so 1440 gives 2880.
    EXPECT_EQ(boot["total_sectors"], kb * 2);
    EXPECT_EQ(Cli({"label", image}).out, "DISK " + std::to_string(kb) + "\n");
  }
  // 1440.img is one of the images the loop made; the steps below reuse it.
  const std::string image = dir / "1440.img";
  const std::vector<uint8_t> before = testing::ReadFile(image);
  // new refuses a path that exists. It exits 1, names the path, and leaves the old bytes in place.
  TCommandResult again = Cli({"new", image});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find(image), std::string::npos) << again.err;
  EXPECT_TRUE(testing::ReadFile(image) == before) << "an existing image stays without --force";
  // With --force the same path is rewritten at a different size: 720 KB is 737,280 bytes.
  ASSERT_EQ(Cli({"new", image, "--force", "--size", "720"}).exitCode, 0);
  EXPECT_EQ(std::filesystem::file_size(image), 720 * 1024u);
  // Neither --size nor --label is given here, so the next checks see the default size and an empty
  // label line.
  ASSERT_EQ(Cli({"new", dir / "plain.img"}).exitCode, 0);
  EXPECT_EQ(std::filesystem::file_size(dir / "plain.img"), 1440 * 1024u) << "1440 KB by default";
  EXPECT_EQ(Cli({"label", dir / "plain.img"}).out, "");
  // 濉 begins with 0xE5, which the root entry holds as 0x05: read back as the character again.
  EXPECT_EQ(Cli({"label", dir / "plain.img", "濉"}).out, "set the label to 濉\n");
  EXPECT_EQ(Cli({"label", dir / "plain.img"}).out, "濉\n");
  // 100 is not in the list of sizes. Exit code 2 is the usage-error code, also used by the
  // bad-input table, and no file may be left behind.
  EXPECT_EQ(Cli({"new", dir / "odd.img", "--size", "100"}).exitCode, 2);
  EXPECT_FALSE(std::filesystem::exists(dir / "odd.img"));
}

// A folder as users have it: Chinese long names, a name that fits 8.3, a folder in a folder, a
// file larger than a cluster, an empty one, one read-only, one hidden and system by its extended attribute.
struct TSourceTree {
  // Builds the whole tree first and sets every timestamp last, files before folders. Writing a
  // file into a folder changes that folder's time, so folder times are set only once their
  // contents are complete.
  explicit TSourceTree(const std::string& root) : root(root) {
    std::filesystem::create_directories(root + "/Program Files/子目录");
    WriteText(root + "/中文文件名.txt", "你好，软盘\r\n");
    WriteText(root + "/README.TXT", "plain 8.3 name\r\n");
    std::string big;
    // Appends "0,", "1,", "2,"… and stops at the first length of 1500 or more.
    for (int i = 0; big.size() < 1500; ++i) big += std::to_string(i) + ",";
    WriteText(root + "/Program Files/notes for later.txt", big);
    WriteText(root + "/Program Files/子目录/empty.dat", "");
    WriteText(root + "/只读.txt", "read only");
    // 0444 clears every write bit. After add, the file must carry the read-only attribute, which
    // shows as 0x21 in the listing.
    chmod((root + "/只读.txt").c_str(), 0444);
    WriteText(root + "/IO.SYS", "system");
    // The value is the 4-byte text "0x26" with no terminating zero. AttrXattr reads back this same
    // text form after extract.
    setxattr((root + "/IO.SYS").c_str(), "user.dravik.attr", "0x26", 4, 0);
    const std::vector<std::string> files = {"中文文件名.txt", "README.TXT", "Program Files/notes for later.txt",
                                            "Program Files/子目录/empty.dat", "只读.txt", "IO.SYS"};
    // Every file gets the same write and access times. The access time's clock part cannot
    // survive, since the checks below expect only its date back.
    for (const std::string& file : files) SetTimes(root + "/" + file, "2005-07-12 09:05:02", "2005-07-13 10:00:00");
    SetTimes(root + "/Program Files/子目录", "2004-01-02 03:04:06", "2005-07-13 10:00:00");
    SetTimes(root + "/Program Files", "2003-03-08 14:30:44", "2005-07-13 10:00:00");
    // The root folder's time is set last, after everything inside it is finished.
    SetTimes(root, "2002-02-28 17:45:10", "2005-07-13 10:00:00");
  }
  // Passed to add as the source, and compared against what extract writes back.
  std::string root;
};

// Every file and folder below root: its path, and for a file its content, as "path=content".
std::vector<std::string> TreeOf(const std::string& root) {
  std::vector<std::string> tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const std::string path = std::filesystem::relative(e.path(), root).string();
    // Folders get a trailing "/" and files "path=content". A file and a folder of the same name
    // therefore differ, and any change of content shows in the entry.
    tree.push_back(e.is_directory() ? path + "/" : path + "=" + Text(e.path().string()));
  }
  // recursive_directory_iterator gives no fixed order, so both trees are sorted before comparing.
  std::sort(tree.begin(), tree.end());
  return tree;
}

TEST(CliAuthor, AFolderAddedComesBackOutOfExtractAsItWas) {
  NEEDS_TOOLS();
  TScratchDir dir;
  // The source folder's own name is Chinese, so add creates \资料 in the image root.
  TSourceTree source(dir / "资料");
  const std::string image = dir / "disk.img";
  ASSERT_EQ(Cli({"new", image, "--size", "720"}).exitCode, 0);
  TCommandResult add = Cli({"add", image, source.root});
  ASSERT_EQ(add.exitCode, 0) << add.err;
  uint64_t bytes = 0;
  // Only regular files count toward the byte total; folders add nothing to it.
  for (const auto& e : std::filesystem::recursive_directory_iterator(source.root))
    if (e.is_regular_file()) bytes += e.file_size();
  // The 2 folders are Program Files and 子目录, and the 6 files are those TSourceTree writes.
  EXPECT_EQ(add.out, "added \\资料 (a folder: 6 files, 2 folders in it, " + std::to_string(bytes) + " bytes)\n");
  EXPECT_EQ(FsckComplaint(image), "");

  // mtools reads names, contents and times.
  EXPECT_EQ(Mtype(image, "/资料/中文文件名.txt"), "你好，软盘\r\n");
  EXPECT_EQ(Mtype(image, "/资料/Program Files/notes for later.txt"), Text(source.root + "/Program Files/notes for later.txt"));
  const std::string listing = Mdir(image);
  EXPECT_NE(listing.find("notes for later.txt"), std::string::npos) << listing;
  // mdir prints the hour without a leading zero and drops the seconds, so 09:05:02 appears as
  // "9:05".
  EXPECT_NE(listing.find("2005-07-12   9:05"), std::string::npos) << listing;

  // The GBK short name keeps the Chinese characters, as Windows makes it.
  const std::vector<uint8_t> bytes8 = testing::ReadFile(image);
  // Searches the whole image for the short name as stored: 11 bytes of GBK, name and extension
  // with no dot between them.
  EXPECT_NE(std::string(bytes8.begin(), bytes8.end()).find(testing::Gbk("中文文~1TXT")), std::string::npos);
  const nlohmann::json nodes = ListJson(image);
  const nlohmann::json chinese = Node(nodes, "资料/中文文件名.txt");
  ASSERT_FALSE(chinese.is_null()) << nodes.dump(1);
  EXPECT_EQ(chinese["write_time"], "2005-07-12T09:05:02");
  // Only the date of the last access survives, so 10:00:00 on the 13th reads back as midnight.
  EXPECT_EQ(chinese["access_time"], "2005-07-13T00:00:00");
  // The creation time, where the file system keeps one, to the minute (the stamp has 10 ms steps).
  struct statx birth {};
  // The creation-time check runs only when the scratch folder's file system reports a birth time;
  // otherwise it is skipped.
  if (statx(AT_FDCWD, (source.root + "/中文文件名.txt").c_str(), 0, STATX_BTIME, &birth) == 0 && (birth.stx_mask & STATX_BTIME)) {
    const time_t seconds = birth.stx_btime.tv_sec;
    std::tm local{};
    localtime_r(&seconds, &local);
    char minute[32];
    std::strftime(minute, sizeof minute, "%Y-%m-%dT%H:%M", &local);
    ASSERT_TRUE(chinese["create_time"].is_string()) << chinese.dump();
    // The first 16 characters, "YYYY-MM-DDTHH:MM", are compared with the birth time in local time.
    EXPECT_EQ(chinese["create_time"].get<std::string>().substr(0, 16), minute);
  }
  // IO.SYS takes 0x26 from its extended attribute, not from its mode. 只读.txt is read-only plus
  // archive (0x21), and README.TXT is archive alone (0x20).
  EXPECT_EQ(Node(nodes, "资料/IO.SYS")["attr"], 0x26);
  EXPECT_EQ(Node(nodes, "资料/只读.txt")["attr"], 0x21);
  EXPECT_EQ(Node(nodes, "资料/README.TXT")["attr"], 0x20);
  // Folder times are kept as well. 14:30:44 is an even second, so it reads back exactly.
  EXPECT_EQ(Node(nodes, "资料/Program Files")["write_time"], "2003-03-08T14:30:44");

  const std::string out = dir / "out";
  // extract writes the image root into out, so the source tree appears under out/资料.
  TCommandResult extract = Cli({"extract", image, out});
  ASSERT_EQ(extract.exitCode, 0) << extract.err;
  EXPECT_EQ(TreeOf(out + "/资料"), TreeOf(source.root));
  for (const char* file : {"中文文件名.txt", "README.TXT", "IO.SYS", "Program Files/notes for later.txt"}) {
    struct stat before {}, after {};
    ASSERT_EQ(stat((source.root + "/" + file).c_str(), &before), 0);
    ASSERT_EQ(stat((out + "/资料/" + file).c_str(), &after), 0);
    // Only the modification second and the write bits are compared; read and execute bits are not.
    EXPECT_EQ(after.st_mtime, before.st_mtime) << file;
    EXPECT_EQ(after.st_mode & 0222, before.st_mode & 0222) << file;
  }
  for (const char* folder : {"Program Files", "Program Files/子目录"}) {
    struct stat before {}, after {};
    ASSERT_EQ(stat((source.root + "/" + folder).c_str(), &before), 0);
    ASSERT_EQ(stat((out + "/资料/" + folder).c_str(), &after), 0);
    // Folders must keep their times even though files were created inside them during extraction.
    EXPECT_EQ(after.st_mtime, before.st_mtime) << folder;
  }
  // Attributes with no Unix mode equivalent come back as the same "0x.." text that add reads.
  EXPECT_EQ(AttrXattr(out + "/资料/IO.SYS"), "0x26");
  EXPECT_EQ(AttrXattr(out + "/资料/只读.txt"), "0x21");

  // Added again from what extract wrote, the tree is the same, attributes and times too.
  const std::string copy = dir / "copy.img";
  ASSERT_EQ(Cli({"new", copy, "--size", "720"}).exitCode, 0);
  // Adding the extracted tree back closes the loop: the times and extended attributes extract
  // wrote must rebuild the same listing.
  ASSERT_EQ(Cli({"add", copy, out + "/资料"}).exitCode, 0);
  nlohmann::json again = ListJson(copy);
  ASSERT_EQ(again.size(), nodes.size());
  // Nodes are compared position by position, so both listings must come in the same order. The
  // loop starts at index 1, leaving the first node out of the comparison.
  for (size_t i = 1; i < nodes.size(); ++i) {
    EXPECT_EQ(again[i]["path"], nodes[i]["path"]);
    EXPECT_EQ(again[i]["attr"], nodes[i]["attr"]) << nodes[i]["path"];
    EXPECT_EQ(again[i]["write_time"], nodes[i]["write_time"]) << nodes[i]["path"];
    EXPECT_EQ(again[i]["size"], nodes[i]["size"]) << nodes[i]["path"];
  }
}

// Names as Chinese users write them - punctuation, full-width letters, circled digits, Latin and
// kana that GBK holds - come back exactly; a name with a character GBK lacks comes back under its
// 8.3 name, and no two files meet under one name.
TEST(CliAuthor, NamesWithCharactersBeyondIdeographsComeBack) {
  NEEDS_TOOLS();
  TScratchDir dir;
  const std::string source = dir / "names";
  std::filesystem::create_directories(source);
  const std::vector<std::string> exact = {"报告（终稿）.doc", "第一、二章.txt", "《红楼梦》.txt", "café.txt",
                                          "①②.txt",          "Ｆｕｌｌ.txt",   "温度℃.txt",     "カタカナ.txt"};
  // Each file holds its own name as content, so a mix-up between two files shows in the content
  // check at the end.
  for (const std::string& name : exact) WriteText(source + "/" + name, name);
  // Three Hangul characters, none of them in GBK, so this file is expected back under "___~1.TXT".
  WriteText(source + "/한국어.txt", "korean");
  // The emoji is a single character outside GBK, so the short name starts with a single "_".
  WriteText(source + "/\U0001F600smile.txt", "emoji");
  const std::string image = dir / "disk.img";
  ASSERT_EQ(Cli({"new", image}).exitCode, 0);
  ASSERT_EQ(Cli({"add", image, source}).exitCode, 0);
  const std::string out = dir / "out";
  TCommandResult extract = Cli({"extract", image, out});
  ASSERT_EQ(extract.exitCode, 0) << extract.err;
  std::vector<std::string> names;
  // Only the top level of out/names is read.
  for (const auto& e : std::filesystem::directory_iterator(out + "/names")) names.push_back(e.path().filename());
  std::vector<std::string> expected = exact;
  expected.push_back("___~1.TXT");  // each character GBK lacks is "_" in the short name
  expected.push_back("_SMILE~1.TXT");
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  // Only the exactly named files are checked by content; the two short-named ones are checked by
  // name alone.
  for (const std::string& name : exact) EXPECT_EQ(Text(out + "/names/" + name), name);
}


TEST(CliAuthor, ChangesReadBackByMtoolsAndCleanForFsck) {
  NEEDS_TOOLS();
  TScratchDir dir;
  const std::string image = dir / "disk.img";
  WriteText(dir / "a.txt", "first file");
  WriteText(dir / "b.txt", "second file");
  ASSERT_EQ(Cli({"new", image}).exitCode, 0);
  // One add with two sources. The steps address them as \A.TXT and \B.TXT.
  ASSERT_EQ(Cli({"add", image, dir / "a.txt", dir / "b.txt"}).exitCode, 0);
  // Each step holds its arguments, its exact output line without the newline, and a check made
  // through mtools afterwards.
  struct Step {
    std::vector<std::string> args;
    std::string line;                       // what the command prints
    std::function<void()> check;            // mtools' view afterwards
  } steps[] = {
      {{"mkdir", image, "\\DOCS"}, "made the folder \\DOCS", [&] { EXPECT_NE(Mdir(image).find("DOCS"), std::string::npos); }},
      {{"mkdir", image, "/DOCS/旧文件"}, "made the folder \\DOCS\\旧文件",
       [&] { EXPECT_NE(Mdir(image).find("旧文件"), std::string::npos); }},
      {{"rename", image, "\\A.TXT", "新名字.txt"}, "renamed \\A.TXT to 新名字.txt",
       [&] { EXPECT_EQ(Mtype(image, "/新名字.txt"), "first file"); }},
      {{"move", image, "\\新名字.txt", "\\DOCS"}, "moved \\新名字.txt to \\DOCS",
       [&] { EXPECT_EQ(Mtype(image, "/DOCS/新名字.txt"), "first file"); }},
      {{"move", image, "\\DOCS\\旧文件", "\\OLD"}, "moved \\DOCS\\旧文件 to \\OLD", [&] {
         // A folder moved points its ".." at its new parent: fsck would say otherwise.
         EXPECT_NE(Mdir(image).find("OLD"), std::string::npos);
       }},
      {{"attrib", image, "\\DOCS\\新名字.txt", "+R", "+H", "-A"}, "changed the attributes of \\DOCS\\新名字.txt: +R +H -A",
       [&] {
         // mattrib shows the letters of the bits set before the name.
         const std::string attrs = RunCommand({"mattrib", "-i", image, "::/DOCS/新名字.txt"}).out;
         // The attribute letters are taken only from before the "::". Letters in the path itself,
         // such as the S in DOCS, would otherwise match.
         const std::string letters = attrs.substr(0, attrs.find("::"));
         EXPECT_NE(letters.find('R'), std::string::npos) << attrs;
         EXPECT_NE(letters.find('H'), std::string::npos) << attrs;
         EXPECT_EQ(letters.find('A'), std::string::npos) << attrs;
       }},
      {{"attrib", image, "-r", "\\DOCS\\新名字.txt", "+h", "+s"}, "changed the attributes of \\DOCS\\新名字.txt: -R +H +S",
       [&] {
         // "-r" in lower case is accepted, and +h and +s likewise; the expected line shows all
         // three in upper case.
         const std::string attrs = RunCommand({"mattrib", "-i", image, "::/DOCS/新名字.txt"}).out;
         EXPECT_EQ(attrs.substr(0, attrs.find("::")).find('R'), std::string::npos) << attrs;
         EXPECT_NE(attrs.substr(0, attrs.find("::")).find('S'), std::string::npos) << attrs;
       }},
      {{"label", image, "backup"}, "set the label to BACKUP",
       [&] { EXPECT_NE(RunCommand({"mlabel", "-s", "-i", image, "::"}).out.find("BACKUP"), std::string::npos); }},
      {{"delete", image, "\\B.TXT"}, "deleted \\B.TXT", [&] {
         // mtype exits 1 when the file is not there.
         EXPECT_EQ(RunCommand({"mtype", "-i", image, "::/B.TXT"}).exitCode, 1);
         // Deleted as DOS does: the entry stays with its first byte 0xE5.
         const std::vector<uint8_t> bytes = testing::ReadFile(image);
         // In a default 1440 KB FAT12 image, sectors 19 to 32 are the root directory. The boot
         // sector and two 9-sector FATs come first, then 224 entries of 32 bytes fill 14 sectors.
         const std::string root(bytes.begin() + 19 * 512, bytes.begin() + 33 * 512);
         // The entry keeps "B" replaced by 0xE5, the rest of the name padded with spaces, and the
         // extension after it.
         EXPECT_NE(root.find("\xE5       TXT"), std::string::npos);
       }},
      {{"delete", image, "\\DOCS", "--recursive"}, "deleted \\DOCS",
       [&] { EXPECT_EQ(Mdir(image).find("DOCS"), std::string::npos); }},
      {{"label", image, "--clear"}, "removed the label",
       [&] { EXPECT_NE(RunCommand({"mlabel", "-s", "-i", image, "::"}).out.find("has no label"), std::string::npos); }},
  };
  // Steps run in array order and depend on it. The rename must come before the move, and \DOCS can
  // only be deleted with --recursive because 新名字.txt is still inside. fsck must be clean after
  // every single step.
  for (const Step& step : steps) {
    TCommandResult r = Cli(step.args);
    ASSERT_EQ(r.exitCode, 0) << step.args[0] << ": " << r.err;
    EXPECT_EQ(r.out, step.line + "\n");
    EXPECT_EQ(FsckComplaint(image), "") << step.line;
    step.check();
  }
  // With --encoding gbk the printed line is GBK bytes rather than UTF-8, so the expected text is
  // converted through testing::Gbk.
  EXPECT_EQ(Cli({"--encoding", "gbk", "mkdir", image, "\\中文"}).out, testing::Gbk("made the folder \\中文\n"));
  WriteText(dir / "中文文件名.txt", "你好，软盘\r\n");
  // 17 bytes: 你好 and 软盘 are four characters of 3 UTF-8 bytes each (12), the full-width comma adds
  // 3, and CR LF adds 2.
  EXPECT_EQ(Cli({"add", image, dir / "中文文件名.txt", "--to", "\\中文"}).out, "added \\中文\\中文文件名.txt (17 bytes)\n");
  // The line names the entry as it is kept: Windows drops a trailing dot.
  WriteText(dir / "trail.", "dot");
  // The source "trail." is reported as \trail. The trailing-dot case in the bad-input table relies
  // on the same rule.
  EXPECT_EQ(Cli({"add", image, dir / "trail."}).out, "added \\trail (3 bytes)\n");
}

// One case of a command that must fail: how to set it up, what it runs, and what it says.
struct TBadCase {
  // Short description, printed with every failure so a failing row can be found.
  const char* what;
  // May be null. When set, it runs after the standard image is built, inside the case's own
  // scratch folder.
  std::function<void(const TScratchDir&)> setUp;
  std::vector<std::string> args;  // "@" stands for the image, "%" for the scratch folder
  // 1 for a refused operation, 2 for a usage error.
  int exitCode;
  // Text that stderr must contain; "@" stands for the image path.
  std::string errorPart;
};

TEST(CliAuthor, BadInputFailsWithOneLineAndLeavesTheImageByteForByte) {
  NEEDS_TOOLS();
  // Returns a setUp that writes one file; name and text are captured by value.
  auto file = [](const char* name, const std::string& text = "x") {
    return [=](const TScratchDir& d) { WriteText(d / name, text); };
  };
  // Every row runs against a freshly built image, and the loop below checks that it stays byte for
  // byte the same.
  const TBadCase cases[] = {
      {"a FIFO", [](const TScratchDir& d) { testing::MakeFifo(d / "fifo"); }, {"add", "@", "%/fifo"}, 1, "fifo: is a FIFO"},
      {"a symbolic link", [](const TScratchDir& d) { symlink("/etc/hostname", (d / "link").c_str()); }, {"add", "@", "%/link"}, 1,
       "link: is a symbolic link; links are refused, not followed"},
      {"a link inside a folder",
       [](const TScratchDir& d) {
         testing::MakeFolder(d / "tree");
         WriteText(d / "tree/a.txt", "a");
         // The link sits in a folder beside a regular file, so the refusal must cover the whole
         // folder and leave the image untouched.
         symlink("/etc", (d / "tree/z").c_str());
       },
       {"add", "@", "%/tree"}, 1, "tree/z: is a symbolic link"},
      {"a device", nullptr, {"add", "@", "/dev/null"}, 1, "/dev/null: is a device"},
      {"a name of dots", file("..."), {"add", "@", "%/..."}, 1, "..."},
      {"a name with a colon", file("a:b"), {"add", "@", "%/a:b"}, 1, "a:b"},
      {"a missing source", nullptr, {"add", "@", "%/missing"}, 1, "missing: No such file or directory"},
      {"a folder holding the image",
       [](const TScratchDir& d) { testing::MakeFolder(d / "holder"); },
       {"add", "@", "%"}, 1, "disk.img: is the image itself"},
      {"a file of 2 GiB", [](const TScratchDir& d) { testing::MakeLargeFile(d / "huge.bin", {1}, uint64_t{2} << 30); },
       {"add", "@", "%/huge.bin"}, 1, "huge.bin: is 2 GiB or more: too large for a floppy image"},
      {"more than the image holds half-way through a folder",
       [](const TScratchDir& d) {
         testing::MakeFolder(d / "full");
         // Six parts of 300,000 bytes total 1,800,000, more than the 1,474,560-byte image. Add
         // runs out of space partway, and the image must still show none of the parts.
         for (int i = 0; i < 6; ++i) WriteText(d / ("full/part" + std::to_string(i)), std::string(300000, 'p'));
       },
       {"add", "@", "%/full"}, 1, "@"},
      {"a tree deeper than a FAT path reaches",
       [](const TScratchDir& d) {
         std::string path = d / "deep";
         // Levels 0 through 130 make 131 nested folders: deep itself and 130 folders named d
         // beneath it.
         for (int level = 0; level <= 130; ++level, path += "/d") testing::MakeFolder(path);
       },
       {"add", "@", "%/deep"}, 1, "130 folders deep"},
      {"a target folder that is not there", file("a.txt"), {"add", "@", "%/a.txt", "--to", "\\NOWHERE"}, 1, "NOWHERE"},
      {"two names that differ only in case",
       [](const TScratchDir& d) {
         testing::MakeFolder(d / "cases");
         WriteText(d / "cases/Readme.txt", "1");
         // The two names differ only in case. "eadme" matches the message whichever spelling it
         // names.
         WriteText(d / "cases/README.TXT", "2");
       },
       {"add", "@", "%/cases"}, 1, "eadme"},
      {"a name already there", file("EXISTING.TXT", "new"), {"add", "@", "%/EXISTING.TXT"}, 1, "EXISTING.TXT"},
      // One source must never take another's place, --force or not: it replaces what is in the image.
      {"two sources of one name, forced",
       [](const TScratchDir& d) {
         testing::MakeFolder(d / "p1");
         testing::MakeFolder(d / "p2");
         // Both sources would land as \f.txt in the root, and --force must not let the second
         // replace the first.
         WriteText(d / "p1/f.txt", "first");
         WriteText(d / "p2/f.txt", "second");
       },
       {"add", "@", "%/p1/f.txt", "%/p2/f.txt", "--force"}, 1, "\\f.txt: another name added here names the same entry"},
      {"two sources that differ by a trailing dot",
       [](const TScratchDir& d) {
         testing::MakeFolder(d / "tt");
         WriteText(d / "trail", "1");
         // "trail" and "trail." both map to \trail, as the last add in the changes test shows.
         WriteText(d / "tt/trail.", "2");
       },
       {"add", "@", "%/trail", "%/tt/trail."}, 1, "\\trail: another name added here names the same entry"},
      {"one good source and one bad", file("good.txt"), {"add", "@", "%/good.txt", "%/missing"}, 1, "missing"},
      {"a vanished image", nullptr, {"add", "%/gone.img", "%"}, 1, "gone.img"},
      {"mkdir where the parent is missing", nullptr, {"mkdir", "@", "\\NO\\NEW"}, 1, "@"},
      {"delete of a folder that is not empty", nullptr, {"delete", "@", "\\DOCS"}, 1, "@"},
      {"delete of a missing entry", nullptr, {"delete", "@", "\\MISSING.TXT"}, 1, "@"},
      {"rename onto a name there", nullptr, {"rename", "@", "\\EXISTING.TXT", "DOCS"}, 1, "already there"},
      {"rename to a path", nullptr, {"rename", "@", "\\EXISTING.TXT", "\\DOCS\\X.TXT"}, 1, "is a path"},
      {"move of a folder into itself", nullptr, {"move", "@", "\\DOCS", "\\DOCS\\INNER"}, 1, "@"},
      {"move of a folder onto itself", nullptr, {"move", "@", "\\DOCS", "\\DOCS"}, 1, "\\DOCS is already in \\"},
      {"move into the folder it is in", nullptr, {"move", "@", "\\DOCS\\INNER", "\\DOCS"}, 1,
       "\\DOCS\\INNER is already in \\DOCS"},
      {"a label too long", nullptr, {"label", "@", "a label far too long"}, 1, "@"},
      {"an unknown size", nullptr, {"new", "%/new.img", "--size", "1000"}, 2, "1000"},
      {"no source", nullptr, {"add", "@"}, 2, "SOURCE"},
      {"an unknown attribute", nullptr, {"attrib", "@", "\\DOCS", "+Q"}, 2, "+Q"},
      {"a label and --clear", nullptr, {"label", "@", "NEW", "--clear"}, 2, "--clear"},
  };
  // Each case builds a fresh image in its own scratch folder: EXISTING.TXT in the root, plus \DOCS
  // holding \DOCS\INNER.
  for (const TBadCase& c : cases) {
    TScratchDir dir;
    const std::string image = dir / "disk.img";
    WriteText(dir / "EXISTING.TXT", "old");
    ASSERT_EQ(Cli({"new", image, "--size", "1440"}).exitCode, 0);
    ASSERT_EQ(Cli({"add", image, dir / "EXISTING.TXT"}).exitCode, 0);
    ASSERT_EQ(Cli({"mkdir", image, "\\DOCS"}).exitCode, 0);
    ASSERT_EQ(Cli({"mkdir", image, "\\DOCS\\INNER"}).exitCode, 0);
    // The source copy is removed, so only the "a name already there" case has an EXISTING.TXT, and
    // it writes its own with different content.
    std::filesystem::remove(dir / "EXISTING.TXT");
    if (c.setUp) c.setUp(dir);
    // The snapshot is taken after setUp, so only the command under test is judged.
    const std::vector<uint8_t> before = testing::ReadFile(image);
    std::vector<std::string> args;
    for (std::string arg : c.args) {
      // Placeholders are recognized by their first character only. "%/fifo" becomes the scratch
      // path followed by "/fifo", and a lone "%" becomes the scratch path itself.
      if (arg[0] == '@') arg = image;
      if (arg[0] == '%') arg = dir.Path() + arg.substr(1);
      args.push_back(arg);
    }
    TCommandResult r = Cli(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << ": " << r.out << r.err;
    const std::string part = c.errorPart == "@" ? image : c.errorPart;
    EXPECT_NE(r.err.find(part), std::string::npos) << c.what << ": " << r.err;
    // Only refused operations must print exactly one stderr line starting "dravik-cli: " and
    // nothing on stdout. Usage errors (2) are checked just for their fragment.
    if (c.exitCode == 1) {
      EXPECT_EQ(LineCount(r.err), 1u) << c.what << ": " << r.err;
      EXPECT_EQ(r.err.rfind("dravik-cli: ", 0), 0u) << c.what << ": " << r.err;
      EXPECT_EQ(r.out, "") << c.what;
    }
    // This holds for every row, usage errors included.
    EXPECT_TRUE(testing::ReadFile(image) == before) << c.what << ": the image changed";
    // No row may create the image it was told to change; the "vanished image" row names gone.img.
    EXPECT_EQ(std::filesystem::exists(dir / "gone.img"), false);
  }
}

TEST(CliAuthor, AnImageThatCannotBeChangedSaysWhy) {
  NEEDS_TOOLS();
  TScratchDir dir;
  const std::string image = dir / "disk.img";
  WriteText(dir / "a.txt", "a");
  ASSERT_EQ(Cli({"new", image}).exitCode, 0);
  ASSERT_EQ(Cli({"add", image, dir / "a.txt"}).exitCode, 0);
  const std::vector<uint8_t> raw = testing::ReadFile(image);

  // A compressed image: to be saved as raw first.
  testing::WriteFile(dir / "track.img", fixtures::WriteTrackImage(raw, 18, 79));
  const std::vector<uint8_t> track = testing::ReadFile(dir / "track.img");
  TCommandResult r = Cli({"mkdir", dir / "track.img", "\\NEW"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("save"), std::string::npos) << r.err;
  EXPECT_TRUE(testing::ReadFile(dir / "track.img") == track);

  // Damaged: FAT copies that differ. Refused with the reason, and changed with --force.
  std::vector<uint8_t> damaged = raw;
  // In a 1440 KB image, sector 10 lies in the second FAT (sectors 10 to 18). XOR with 0x5A changes
  // the byte whatever it held, so the two copies differ.
  damaged[10 * 512 + 7] ^= 0x5A;  // inside the second copy of the FAT
  testing::WriteFile(dir / "damaged.img", damaged);
  r = Cli({"mkdir", dir / "damaged.img", "\\NEW"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("FAT"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("damaged.img"), std::string::npos) << r.err;
  EXPECT_TRUE(testing::ReadFile(dir / "damaged.img") == damaged);
  // With --force the same damaged image is changed anyway, and the command succeeds.
  r = Cli({"mkdir", dir / "damaged.img", "\\NEW", "--force"});
  EXPECT_EQ(r.exitCode, 0) << r.err;

  // A read-only image stays as it is, also for root.
  ASSERT_EQ(chmod(image.c_str(), 0444), 0);
  r = Cli({"mkdir", image, "\\NEW"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("disk.img"), std::string::npos) << r.err;
  EXPECT_TRUE(testing::ReadFile(image) == raw);

  // A source the user cannot read, as nobody (root reads every file).
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(image.c_str(), 0644), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    WriteText(dir / "secret.txt", "secret");
    ASSERT_EQ(chmod((dir / "secret.txt").c_str(), 0600), 0);
    // The folder and the image go to user and group 65534, the user setpriv switches to.
    // secret.txt stays root's with mode 0600, so that user cannot read it.
    ASSERT_EQ(chown(dir.Path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(image.c_str(), 65534, 65534), 0);
    r = RunCommand({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", CliPath, "add", image, dir / "secret.txt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("secret.txt: Permission denied"), std::string::npos) << r.err;
    EXPECT_TRUE(testing::ReadFile(image) == raw);

    // A folder the user cannot write to holds no new image, nor the changed one.
    ASSERT_EQ(chown(dir.Path().c_str(), 0, 0), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"new", dir / "x.img"}, std::vector<std::string>{"mkdir", image, "\\NEW"}}) {
      std::vector<std::string> command{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", CliPath};
      command.insert(command.end(), args.begin(), args.end());
      r = RunCommand(command);
      EXPECT_EQ(r.exitCode, 1) << args[0];
      // mkdir is refused with the same message although user 65534 owns the image, so a change
      // needs the image's folder to be writable, not just the image.
      EXPECT_NE(r.err.find(args[1] + ": its folder cannot be written to (Permission denied)"), std::string::npos)
          << r.err;
    }
    EXPECT_TRUE(testing::ReadFile(image) == raw);
  }
}

TEST(CliAuthor, AChangeThatDoesNotFitOnTheDiskNamesTheImage) {
  NEEDS_TOOLS();
  TScratchDir dir;
  const std::string small = dir / "small";
  testing::TSmallFileSystem fileSystem(small, "1m");
  // Ready reports whether the small file system was mounted; without it the test is skipped.
  if (!fileSystem.Ready()) GTEST_SKIP() << "mounts a small file system, which needs root";
  const std::string image = small + "/full.img";
  // new succeeds in the small file system; only the add that follows runs out of space.
  ASSERT_EQ(Cli({"new", image, "--size", "720"}).exitCode, 0);
  const std::vector<uint8_t> before = testing::ReadFile(image);
  WriteText(dir / "a.txt", "a");
  TCommandResult r = Cli({"add", image, dir / "a.txt"});
  EXPECT_EQ(r.exitCode, 1);
  // The whole stderr is compared: one line naming the image, the system error, and the promise
  // that nothing changed.
  EXPECT_EQ(r.err, "dravik-cli: " + image + ": cannot write the changed image: No space left on device; the image is unchanged\n");
  EXPECT_TRUE(testing::ReadFile(image) == before);
  // Exactly one entry is left in the small folder, the image itself, with no partial file beside
  // it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(small), std::filesystem::directory_iterator()), 1);
}

TEST(CliAuthor, ReplacingANameTakesForce) {
  NEEDS_TOOLS();
  TScratchDir dir;
  const std::string image = dir / "disk.img";
  WriteText(dir / "NOTES.TXT", "old notes");
  ASSERT_EQ(Cli({"new", image}).exitCode, 0);
  ASSERT_EQ(Cli({"add", image, dir / "NOTES.TXT"}).exitCode, 0);
  WriteText(dir / "NOTES.TXT", "the new notes, longer");
  // Without --force an existing name is refused, and the old content must still read back.
  EXPECT_EQ(Cli({"add", image, dir / "NOTES.TXT"}).exitCode, 1);
  EXPECT_EQ(Mtype(image, "/NOTES.TXT"), "old notes");
  TCommandResult r = Cli({"add", image, dir / "NOTES.TXT", "--force"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // "the new notes, longer" is 21 bytes.
  EXPECT_EQ(r.out, "added \\NOTES.TXT (21 bytes)\n");
  EXPECT_EQ(Mtype(image, "/NOTES.TXT"), "the new notes, longer");
  EXPECT_EQ(FsckComplaint(image), "");
}

// Needs neither mtools nor fsck, since it reads the result only through the program's own listing.
TEST(CliAuthor, TimesBeyondWhatFatHoldsTakeTheNearestStamp) {
  TScratchDir dir;
  const std::string image = dir / "disk.img";
  ASSERT_EQ(Cli({"new", image}).exitCode, 0);
  const struct {
    const char* name;
    const char* time;
    const char* stamp;
  } cases[] = {
      {"OLD.TXT", "1975-06-01 12:00:00", "1980-01-01T00:00:00"},
      {"FUTURE.TXT", "2110-06-01 12:00:00", "2107-12-31T23:59:58"},
      {"ODD.TXT", "2001-02-03 04:05:07", "2001-02-03T04:05:06"},
  };
  // Write and access times are set to the same value. 1975 is before 1980-01-01, the earliest FAT
  // date, and is raised to it. 2110 is lowered to 2107-12-31 23:59:58, the last two-second step.
  // 04:05:07 rounds down to 04:05:06.
  for (const auto& c : cases) {
    WriteText(dir / c.name, c.name);
    SetTimes(dir / c.name, c.time, c.time);
    ASSERT_EQ(Cli({"add", image, dir / c.name}).exitCode, 0) << c.name;
  }
  const nlohmann::json nodes = ListJson(image);
  // Node is given the bare name because every file was added to the root.
  for (const auto& c : cases) EXPECT_EQ(Node(nodes, c.name)["write_time"], c.stamp) << c.name;
}

TEST(CliAuthor, TwoChangesAtOnceBothLand) {
  NEEDS_TOOLS();
  if (!testing::HaveProgram("sh")) GTEST_SKIP() << "needs sh";
  TScratchDir dir;
  const std::string image = dir / "disk.img";
  ASSERT_EQ(Cli({"new", image}).exitCode, 0);
  // Rounds of two adds started together: without a lock the second rename puts back an image
  // without the first file.
  for (int round = 0; round < 8; ++round) {
    const std::string a = "a" + std::to_string(round) + ".txt";
    const std::string b = "b" + std::to_string(round) + ".txt";
    // Each file is 20,000 bytes, so neither add finishes instantly.
    WriteText(dir / a, std::string(20000, 'a'));
    WriteText(dir / b, std::string(20000, 'b'));
    // With sh -c the word after the script becomes $0, so $0 is the program, $1 the image, and $2
    // and $3 the sources. Both adds run in the background, and wait blocks until both end.
    TCommandResult r = RunCommand({"sh", "-c", "\"$0\" add \"$1\" \"$2\" & \"$0\" add \"$1\" \"$3\" & wait", CliPath, image,
                                   dir / a, dir / b});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Whether each add landed is shown by reading both files back through mtype.
    EXPECT_EQ(Mtype(image, "/" + a), std::string(20000, 'a')) << round;
    EXPECT_EQ(Mtype(image, "/" + b), std::string(20000, 'b')) << round;
    EXPECT_EQ(FsckComplaint(image), "") << round;
  }
}

}  // namespace
}  // namespace dravik
