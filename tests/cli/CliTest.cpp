// dravik-cli as scripts meet it: output of every command, encodings, JSON, exit codes.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "TestSupport.h"
#include "fixtures/Fat12Builder.h"
#include "fixtures/ImageWriters.h"
#include "fixtures/SampleDisk.h"
#include "rescue/Mapfile.h"

namespace dravik {
namespace {

using testing::RunCommand;
using testing::TCommandResult;
using testing::TScratchDir;

// The build supplies both paths as macros; every command line below starts with Cli, and Sample is
// the raw image whose contents the assertions spell out (2880 sectors of 512 bytes, 1,474,560
// bytes, per the info test).
const std::string Cli = DRAVIK_CLI;
const std::string Sample = std::string(DRAVIK_SAMPLES) + "/sample.img";

// Splits only at '\n' and drops any text after the last newline, so "x\ny\n" gives {"x", "y"},
// "x\ny" gives {"x"} and "" gives an empty vector. A count of Lines is therefore a count of
// newline-terminated lines, which the tests use to show that a message stayed on one line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // end is found from start, and the next search begins one past it. An empty line between two
  // newlines still yields an empty string.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Runs the command with its working folder in folder: TMPDIR on Linux, TMP (GetTempPathW) on Windows.
TCommandResult RunInWorkFolder(const std::string& folder, std::vector<std::string> argv) {
#ifdef _WIN32
  // Windows has no env prefix, so TMP is changed in this process around the run and put back
  // afterwards. This keeps later tests from seeing the scratch folder.
  const char* old = std::getenv("TMP");
  const std::string saved = old != nullptr ? old : "";
  // The folder is given with a trailing backslash.
  testing::SetEnvironment("TMP", folder + "\\");
  TCommandResult r = RunCommand(argv);
  testing::SetEnvironment("TMP", saved);
  return r;
#else
  // Elsewhere only the child sees the new TMPDIR, because the command is prefixed with env. argv
  // is taken by value, so the caller's vector is not changed.
  argv.insert(argv.begin(), {"env", "TMPDIR=" + folder});
  return RunCommand(argv);
#endif
}

// dravik-cli read from the file drive.img in dir, with its working folder in dir too.
TCommandResult ReadDriveFile(const TScratchDir& dir, std::vector<std::string> args) {
  // A plain file is passed as the device, so a read needs no real drive. Extra arguments follow
  // the device pair.
  std::vector<std::string> argv{Cli, "read", "--device", dir / "drive.img"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunInWorkFolder(dir.Path(), argv);
}

// A first read of drive.img in dir, then its working image cut to the 100 sectors a stopped read
// had stored, beside MAP; the working image's path.
std::string StopWorkReadAfter100Sectors(const TScratchDir& dir, const std::vector<uint8_t>& disk, const std::string& map) {
  // The first full read leaves the working image ~DiskImage~/a.img in dir. The next steps
  // overwrite it to look like an interrupted run.
  EXPECT_EQ(ReadDriveFile(dir, {}).exitCode, 0);
  const std::string workImage = dir / "~DiskImage~/a.img";
  // Keeps 100 sectors, 100 * 512 = 51,200 = 0xC800 bytes, which matches the first "+" block of the
  // maps the callers pass. disk must hold at least that many bytes.
  testing::WriteFile(workImage, std::vector<uint8_t>(disk.begin(), disk.begin() + 100 * 512));
  // The map goes beside the working image under the image name plus ".map", which is where a
  // resume looks for it.
  testing::WriteFile(workImage + ".map", std::vector<uint8_t>(map.begin(), map.end()));
  return workImage;
}

// Each bundled sample file must equal, byte for byte, what the fixture writers produce now. A
// change to the sample disk therefore shows up here until the samples are rebuilt.
TEST(Samples, TheBundledSamplesAreWhatTheWritersMake) {
  for (const fixtures::TSample& sample : fixtures::Samples())
    EXPECT_TRUE(testing::ReadFile(std::string(DRAVIK_SAMPLES) + "/" + sample.name) == sample.bytes)
        << sample.name << ": run make_samples samples after changing the sample disk";
}

TEST(Cli, OpenPrintsTheWindowLogInUtf8OrGbk) {
  // open prints its listing on stdout and nothing on stderr when it succeeds.
  TCommandResult r = RunCommand({Cli, "open", Sample});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_GT(lines.size(), 15u);
  // The first line is the entry without a name, printed with an empty attribute column. The date
  // text is compared exactly as the program renders it.
  EXPECT_EQ(lines[0], "           <DIR>    2241980年0月0日 0:0:0  ");
  EXPECT_EQ(lines[1], "   A     85  2005年7月12日 9:5:0  \\README.TXT");
  EXPECT_EQ(lines[3], "   A     10  2003年3月8日 14:30:44  \\中文说明.txt");
  // The volume label line sits four lines from the end, and the last line always names the loaded
  // file.
  EXPECT_EQ(lines[lines.size() - 4], "-----     磁盘卷标:DRAVIK     ");
  EXPECT_EQ(lines.back(), "Loaded... " + Sample);

  // The same listing in GBK must differ from UTF-8 only by encoding. The UTF-8 line is converted
  // with testing::Gbk and compared.
  TCommandResult gbk = RunCommand({Cli, "--encoding", "gbk", "open", Sample});
  ASSERT_EQ(gbk.exitCode, 0);
  EXPECT_EQ(Lines(gbk.out)[3], testing::Gbk(lines[3]));
}

TEST(Cli, ListAndInfoAsJson) {
  // list --json yields one array of nodes, and the root node comes first with an empty path.
  TCommandResult list = RunCommand({Cli, "list", "--json", Sample});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  nlohmann::json nodes = nlohmann::json::parse(list.out);
  ASSERT_TRUE(nodes.is_array());
  EXPECT_EQ(nodes[0]["path"], "");
  EXPECT_EQ(nodes[0]["size"], 224);
  EXPECT_EQ(nodes[0]["write_time"], nullptr);
  nlohmann::json notes;
  for (const auto& n : nodes)
    if (n["path"] == "Program Files/TOOLS/notes for later.txt") notes = n;
  ASSERT_FALSE(notes.is_null());
  EXPECT_EQ(notes["name"], "notes for later.txt");
  EXPECT_EQ(notes["dir"], false);
  // In FAT attribute bits, 0x22 is archive (0x20) plus hidden (0x02). The hidden file still
  // appears in the listing.
  EXPECT_EQ(notes["attr"], 0x22);
  EXPECT_EQ(notes["size"], 15);
  EXPECT_EQ(notes["write_time"], "2002-02-28T17:45:10");
  // FAT stores only a date for the last access, so the time part comes out as midnight.
  EXPECT_EQ(notes["access_time"], "2002-02-28T00:00:00");

  TCommandResult info = RunCommand({Cli, "info", "--json", Sample});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  nlohmann::json boot = nlohmann::json::parse(info.out);
  EXPECT_EQ(boot["bytes_per_sector"], 512);
  // 2880 sectors of 512 bytes. The media descriptor 240 is 0xF0.
  EXPECT_EQ(boot["total_sectors"], 2880);
  EXPECT_EQ(boot["media_descriptor"], 240);
  // The label and type keep their blank padding to the on-disk field widths of 11 and 8
  // characters.
  EXPECT_EQ(boot["volume_label"], "DRAVIK     ");
  EXPECT_EQ(boot["file_system_type"], "FAT12   ");

  TCommandResult text = RunCommand({Cli, "info", Sample});
  ASSERT_EQ(text.exitCode, 0);
  // The text form of info is 13 newline-terminated lines. The text form of list has one line per
  // JSON node, so both forms list the same entries.
  EXPECT_EQ(Lines(text.out).size(), 13u);
  EXPECT_EQ(Lines(RunCommand({Cli, "list", Sample}).out).size(), nodes.size());
}

TEST(Cli, APathThatStartsWithASlashIsAPathNotAnOption) {
  // Under Wine the sample path starts with a drive letter. Removing "Z:" leaves a path that starts
  // with '/', which a Windows-style parser could take for a switch.
  const std::string slashed = Sample[1] == ':' ? Sample.substr(2) : Sample;  // Wine's drive Z: is the root
  ASSERT_EQ(slashed[0], '/');
  TCommandResult r = RunCommand({Cli, "info", slashed});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// Exit 1 is a failure of the work itself, and exit 2 is a usage error. An empty errorPart checks
// only the exit code, because find("") returns 0 and never npos.
TEST(Cli, FailuresGiveOneClearLineAndTheirExitStatus) {
  TScratchDir dir;
  testing::WriteFile(dir / "notes.txt", {'h', 'i'});
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string errorPart;
  } cases[] = {
      {{"info", dir / "missing.img"}, 1, "missing.img: No such file or directory"},
      {{"list", dir / "notes.txt"}, 1, "notes.txt: not a floppy image of a known format"},
      {{"open", dir.Path()}, 1, "Is a directory"},
      {{}, 2, ""},
      {{"list"}, 2, "IMAGE is required"},
      {{"frobnicate", Sample}, 2, ""},
      {{"--encoding", "latin1", "info", Sample}, 2, "latin1"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{Cli};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    TCommandResult r = RunCommand(argv);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.errorPart), std::string::npos) << r.err;
    // Only the exit-1 failures must be a single line starting with the program name. Usage errors
    // may print more, such as a usage text.
    if (c.exitCode == 1) {
      EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
      // rfind with position 0 can only match at the start, so this tests "starts with".
      EXPECT_EQ(r.err.rfind("dravik-cli: ", 0), 0u) << r.err;
    }
  }
  // An unrecognised file still produces open's two stdout lines, but the exit status is 1.
  TCommandResult open = RunCommand({Cli, "open", dir / "notes.txt"});
  EXPECT_EQ(open.exitCode, 1);
  EXPECT_EQ(Lines(open.out), (std::vector<std::string>{"Unknown format loaded!", "Loaded... " + (dir / "notes.txt")}));
  EXPECT_EQ(RunCommand({Cli, "--help"}).exitCode, 0);
}

TEST(Cli, SaveWritesTheRawDumpOfEveryFormatByteForByte) {
  // The test builds a real FAT image with external tools, so it is skipped where they are missing.
  if (!testing::HaveProgram("mkfs.fat") || !testing::HaveProgram("mcopy")) GTEST_SKIP() << "needs dosfstools and mtools";
  TScratchDir dir;
  const std::string raw = dir / "mtools.img";
  // -C creates the file, and 1440 is its size in KiB. -n sets the volume label.
  ASSERT_EQ(RunCommand({"mkfs.fat", "-C", "-n", "ROUNDTRIP", raw, "1440"}).exitCode, 0);
  testing::WriteFile(dir / "notes.txt", std::vector<uint8_t>(3000, 'n'));
  // Makes mcopy skip its consistency checks of the image.
  testing::SetEnvironment("MTOOLS_SKIP_CHECK", "1");
  ASSERT_EQ(RunCommand({"mcopy", "-i", raw, dir / "notes.txt", "::/Some notes.txt"}).exitCode, 0);
  const std::vector<uint8_t> bytes = testing::ReadFile(raw);
  // Each entry wraps the same raw bytes in one container format. The writer arguments are passed
  // through unchanged.
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> formats = {
      {"track-marked.img", fixtures::WriteTrackImage(bytes, 18, 79)},
      {"track-plain.img", fixtures::WriteTrackImage(bytes, 18, 79, {false, 0xE5, false})},
      {"text-headed.img", fixtures::WriteTextHeadedImage(bytes, 80, 18, 2)},
      {"type-byte.img", fixtures::WriteTypeByteImage(bytes, 4)},
      {"raw.img", bytes},
  };
  // Every format must save back to exactly the raw dump, and the source file must be left as it
  // was.
  for (const auto& [name, image] : formats) {
    testing::WriteFile(dir / name, image);
    TCommandResult r = RunCommand({Cli, "save", dir / name, dir / ("saved-" + name)});
    ASSERT_EQ(r.exitCode, 0) << name << ": " << r.err;
    EXPECT_TRUE(testing::ReadFile(dir / ("saved-" + name)) == bytes) << name;
    EXPECT_TRUE(testing::ReadFile(dir / name) == image) << name << " must stay as it was";
  }
}

TEST(Cli, SaveNeverWritesOverItsSourceOrAnExistingFileUnasked) {
  TScratchDir dir;
  const std::vector<uint8_t> original = testing::ReadFile(Sample);
  testing::WriteFile(dir / "disk.img", original);
  ASSERT_TRUE(testing::MakeFolder(dir / "sub"));
  ASSERT_TRUE(testing::MakeHardLink(dir / "disk.img", dir / "hard.img"));
  // "sub/../disk.img" names disk.img only because sub really exists, and the hard link shares the
  // file under another name. Both differ from the source as strings.
  std::vector<std::string> targets = {dir / "sub/../disk.img", dir / "hard.img"};
  // Wine cannot make symbolic links everywhere; Linux always can.
  if (testing::MakeSymbolicLink(dir / "disk.img", dir / "soft.img")) targets.push_back(dir / "soft.img");
  for (const std::string& target : targets) {
    // --force does not override the check that the target is the source itself.
    TCommandResult r = RunCommand({Cli, "save", "--force", dir / "disk.img", target});
    EXPECT_EQ(r.exitCode, 1) << target;
    EXPECT_NE(r.err.find("is the image being saved"), std::string::npos) << r.err;
    EXPECT_TRUE(testing::ReadFile(dir / "disk.img") == original) << target;
  }
  testing::WriteFile(dir / "other.img", {'o', 'l', 'd'});
  // An existing file that is not the source is refused without --force and replaced with it.
  TCommandResult r = RunCommand({Cli, "save", dir / "disk.img", dir / "other.img"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
  EXPECT_EQ(testing::ReadFile(dir / "other.img"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(RunCommand({Cli, "save", "--force", dir / "disk.img", dir / "other.img"}).exitCode, 0);
  EXPECT_TRUE(testing::ReadFile(dir / "other.img") == original);
  // A target whose parent folders do not exist fails with the system's reason, naming the target.
  r = RunCommand({Cli, "save", dir / "disk.img", dir / "missing/dir/out.img"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("out.img: No such file or directory"), std::string::npos) << r.err;
}

TEST(Cli, SaveCopiesTheFileItLoadedWhateverSpellingWasTyped) {
  TScratchDir dir;
  const std::vector<uint8_t> raw = fixtures::SampleDisk().Build();
  const std::vector<uint8_t> track = fixtures::WriteTrackImage(raw, 18, 79);
  testing::WriteFile(dir / "track.img", track);
  testing::WriteFile(dir / "disk.img", raw);
#ifndef _WIN32
  // Windows drops a trailing blank from a file name: there "disk.img " is disk.img itself.
  testing::WriteFile(dir / "disk.img ", {'o', 't', 'h', 'e', 'r'});
#endif
  // Loading trims blanks and control characters at both ends of the path.
  for (const std::string& spelling : {dir / "track.img ", " " + (dir / "track.img"), dir / "track.img\t"}) {
    // Each spelling trims to track.img, so the target is recognised as the source even though the
    // strings differ. The trailing --force also shows that options after the paths are parsed.
    TCommandResult r = RunCommand({Cli, "save", spelling, dir / "track.img", "--force"});
    EXPECT_EQ(r.exitCode, 1) << spelling;
    EXPECT_NE(r.err.find("is the image being saved"), std::string::npos) << r.err;
    EXPECT_TRUE(testing::ReadFile(dir / "track.img") == track) << "the compressed image stays";
  }
  // Loads the trimmed name disk.img, so the saved bytes are the raw sample and not the five bytes
  // of "disk.img ".
  TCommandResult r = RunCommand({Cli, "save", dir / "disk.img ", dir / "out.img"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(testing::ReadFile(dir / "out.img") == raw) << "the file that was loaded, not \"disk.img \"";
}

TEST(Cli, GlobalOptionsWorkBeforeAndAfterTheSubcommand) {
  // The reference output comes from the global option placed before the subcommand.
  const std::string before = RunCommand({Cli, "--encoding", "gbk", "list", Sample}).out;
  // The option is placed after the image and in --opt=value form. Both must give byte-identical
  // output.
  for (const std::vector<std::string>& argv : {std::vector<std::string>{Cli, "list", Sample, "--encoding", "gbk"},
                                               std::vector<std::string>{Cli, "list", "--encoding=gbk", Sample}}) {
    TCommandResult r = RunCommand(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, before);
  }
  // Without this check, an ignored option would make the equalities above pass.
  EXPECT_NE(before, RunCommand({Cli, "list", Sample}).out) << "the option took effect";
}

TEST(Cli, NamesWithSeparatorsOrControlCharactersCannotForgeOutput) {
  // Builds a directory entry from an 11-character padded 8.3 short name and a long name. An empty
  // long name leaves only the short name.
  auto entry = [](const char* shortName, std::u16string longName) {
    fixtures::TEntry e;
    e.shortName = shortName;
    e.longName = std::move(longName);
    return e;
  };
  fixtures::TFat12Builder disk;
  const int sub = disk.AddDir(fixtures::TFat12Builder::RootDir, entry("SUB        ", u""));
  disk.AddFile(sub, entry("SLASH~1 TXT", u"a/b.txt"), "slash");
  // The long name holds a newline, a complete fake listing line and an ESC sequence, so a raw
  // print would add a line and send terminal control codes.
  disk.AddFile(sub, entry("FORGED~1TXT", u"x\n   A     9  2005\u5E741\u67081\u65E5 0:0:0  \\EVIL\x1B[2J"), "f");
  TScratchDir dir;
#ifdef _WIN32
  // Windows file names hold no control characters: only the names inside the image can try.
  constexpr bool ControlsInFileNames = false;
  const std::string image = dir / "names.img";
#else
  constexpr bool ControlsInFileNames = true;
  // On POSIX the image's own file name also carries a newline and an ESC sequence, which shows up
  // in the Loaded line and in errors.
  const std::string image = dir / "name\nwith\x1B[31mcontrols.img";
#endif
  disk.WriteTo(image);

  nlohmann::json nodes = nlohmann::json::parse(RunCommand({Cli, "list", "--json", image}).out);
  // Root, SUB and the two files. The names array lists path components, so a '/' inside one name
  // cannot pass for nesting.
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[0]["names"], nlohmann::json::array());
  EXPECT_EQ(nodes[1]["names"], nlohmann::json::array({"SUB"}));
  bool seen = false;
  for (const auto& n : nodes)
    if (n["name"] == "a/b.txt") {
      seen = true;
      EXPECT_EQ(n["names"], nlohmann::json::array({"SUB", "a/b.txt"})) << "the path alone would look nested";
    }
  EXPECT_TRUE(seen);

  for (const char* command : {"list", "open"}) {
    TCommandResult r = RunCommand({Cli, command, image});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Neither ESC nor CR may reach stdout in either command.
    EXPECT_EQ(r.out.find('\x1B'), std::string::npos) << command;
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << command;
    // list has exactly one line per entry. open adds fourteen lines to the four entries, which
    // would grow if the embedded newline went through.
    EXPECT_EQ(Lines(r.out).size(), std::string(command) == "list" ? 4u : 4u + 13u + 1u) << r.out;
  }
  const std::string forged = Lines(RunCommand({Cli, "list", image}).out)[3];
  // Control characters are written as \xHH text, so the newline becomes the four characters \x0A
  // and the forged line stays inside the real one. The path uses backslashes and starts at the
  // first backslash after two blanks.
  EXPECT_EQ(forged.substr(forged.find("  \\") + 2), "\\SUB\\x\\x0A   A     9  2005年1月1日 0:0:0  \\EVIL\\x1B[2J");
  // On Windows the rest would need control characters in a real file name.
  if (!ControlsInFileNames) return;
  EXPECT_EQ(Lines(RunCommand({Cli, "open", image}).out).back(), "Loaded... " + dir.Path() + "/name\\x0Awith\\x1B[31mcontrols.img");
  // DEL (0x7F) on a missing name must also come out escaped, and the error must remain one line.
  TCommandResult missing = RunCommand({Cli, "info", image + "\x7F"});
  EXPECT_EQ(Lines(missing.err).size(), 1u);
  EXPECT_NE(missing.err.find("name\\x0Awith\\x1B[31mcontrols.img\\x7F: No such file"), std::string::npos) << missing.err;
}

TEST(Cli, ReadChecksItsOutputBeforeTouchingTheDrive) {
  // A file stands in for the drive; the working folder is the test's own.
  TScratchDir dir;
  const std::vector<uint8_t> disk = testing::ReadFile(Sample);
  testing::WriteFile(dir / "drive.img", disk);
  const std::string workImage = dir / "~DiskImage~/a.img";
  // Every read here uses dir as both the drive file's folder and the working folder.
  auto read = [&](std::vector<std::string> args) { return ReadDriveFile(dir, std::move(args)); };
  // The first read creates the working image, and then it is replaced by a marker so any later
  // write to it can be detected.
  ASSERT_EQ(read({}).exitCode, 0);
  testing::WriteFile(workImage, {'e', 'a', 'r', 'l', 'i', 'e', 'r'});
  testing::WriteFile(dir / "out.img", {'o', 'l', 'd'});

  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"-o", dir / "out.img"}, "out.img: already exists (--force replaces it)"},
      {{"-o", workImage, "--force"}, "a.img: is the working folder's image"},
  };
  // Both refusals must happen before reading. Empty stdout stands for "the drive was not read",
  // and the marker and out.img keep their bytes.
  for (const Case& c : cases) {
    TCommandResult r = read(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.error;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "the drive was read: " << c.error;
    EXPECT_EQ(testing::ReadFile(workImage), (std::vector<uint8_t>{'e', 'a', 'r', 'l', 'i', 'e', 'r'})) << c.error;
  }
  EXPECT_EQ(testing::ReadFile(dir / "out.img"), (std::vector<uint8_t>{'o', 'l', 'd'}));

  // With --force and a distinct output the read succeeds, reporting all 2880 sectors and copying
  // the drive exactly.
  TCommandResult r = read({"-o", dir / "out.img", "--force"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("read 2880 sectors, 0 failed\n"), std::string::npos) << r.err;
  EXPECT_TRUE(testing::ReadFile(dir / "out.img") == disk);
}

TEST(Cli, ReadNeverWritesOverTheFileItReadsOrTheImageItSaves) {
  TScratchDir dir;
  const std::vector<uint8_t> disk = testing::ReadFile(Sample);
  testing::WriteFile(dir / "drive.img", disk);
  testing::WriteFile(dir / "out.img", disk);
  ASSERT_TRUE(testing::MakeHardLink(dir / "drive.img", dir / "hard.img"));
  const std::string workImage = dir / "~DiskImage~/a.img";
  // Like ReadDriveFile, but with the device chosen per case, so that a working-folder file can be
  // the device.
  auto read = [&](const std::string& device, std::vector<std::string> args) {
    std::vector<std::string> argv{Cli, "read", "--device", device};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunInWorkFolder(dir.Path(), argv);
  };
  ASSERT_EQ(read(dir / "drive.img", {}).exitCode, 0);
  // A second file in the working folder shows that the whole folder, not only a.img, is refused as
  // a device.
  testing::WriteFile(dir / "~DiskImage~/other.img", disk);
  const std::vector<uint8_t> work = testing::ReadFile(workImage);
  const std::string drive = dir / "drive.img";

  struct Case {
    std::string device;
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {drive, {"-o", dir / "new.img", "--force", "--map", drive}, drive + ": is the device being read"},
      {drive, {"-o", dir / "new.img", "--force", "--map", dir / "hard.img"}, "hard.img: is the device being read"},
      {drive, {"-o", dir / "out.img", "--force", "--map", dir / "out.img"}, "out.img: is the output image"},
      {drive, {"-o", dir / "new.img", "--map", dir / "./new.img"}, "new.img: is the output image"},
      {drive, {"-o", dir / "new.img", "--force", "--map", workImage}, "a.img: is the working folder's image"},
      {drive, {"-o", dir / "hard.img", "--force"}, "hard.img: is the device being read"},
      {drive, {"-o", dir / "out.img", "--resume", "--map", drive}, drive + ": is the device being read"},
      {workImage, {"-o", dir / "new.img"}, "a.img: is a file of the working folder"},
      {dir / "~DiskImage~/other.img", {"-o", dir / "new.img"}, "other.img: is a file of the working folder"},
      {workImage, {"--resume"}, "a.img: is a file of the working folder"},
  };
  for (const Case& c : cases) {
    TCommandResult r = read(c.device, c.args);
    EXPECT_EQ(r.exitCode, 1) << c.error;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "the drive was read: " << c.error;
  }
  // After all refusals, every file involved keeps its bytes and new.img was never created.
  EXPECT_TRUE(testing::ReadFile(drive) == disk);
  EXPECT_TRUE(testing::ReadFile(dir / "out.img") == disk);
  EXPECT_TRUE(testing::ReadFile(workImage) == work);
  EXPECT_TRUE(testing::ReadFile(dir / "~DiskImage~/other.img") == disk);
  EXPECT_FALSE(std::filesystem::exists(dir / "new.img"));
}

// A medium of 100,000 bytes: the 2,685 sectors past its end are absent, not bad, on every system.
TEST(Cli, SectorsPastTheEndOfAShortMediumAreNotTried) {
  TScratchDir dir;
  const std::vector<uint8_t> disk = testing::ReadFile(Sample);
  // 100,000 bytes hold 195 whole sectors (99,840 bytes) plus 160 bytes. 2880 - 195 = 2685 sectors
  // are therefore reported as not tried, and none as bad.
  testing::WriteFile(dir / "drive.img", std::vector<uint8_t>(disk.begin(), disk.begin() + 100000));
  TCommandResult r = RunInWorkFolder(dir.Path(), {Cli, "read", "--device", dir / "drive.img", "-o", dir / "out.img"});
  EXPECT_NE((r.out + r.err).find("2685 of 2880 sectors are not good: 0 bad, 2685 not tried"), std::string::npos)
      << r.out << r.err;
  const std::vector<uint8_t> map = testing::ReadFile(dir / "out.img.map");
  const std::string text(map.begin(), map.end());
  // In the map, 0x18600 = 99,840 bytes are good and the remaining 0x14FA00 = 1,374,720 = 2685 *
  // 512 bytes are "?", not tried. The partial last sector is not counted as good.
  EXPECT_NE(text.find("0x00000000  0x00018600  +\n0x00018600  0x0014FA00  ?\n"), std::string::npos) << text;
}

// The drive's default device and the working folder's image are named as this system names them.
TEST(Cli, NamesTheDriveAndTheWorkingImageAsTheSystemDoes) {
#ifdef _WIN32
  // The Windows raw device path for drive A and the working image with backslash separators.
  const std::string drive = "\\\\.\\A:";
  const std::string workImage = "~DiskImage~\\a.img";
#else
  const std::string drive = "/dev/fd0";
  const std::string workImage = "~DiskImage~/a.img";
#endif
  // The help of both drive commands names the environment variable and the system default.
  for (const char* command : {"read", "write"}) {
    TCommandResult r = RunCommand({Cli, command, "--help"});
    EXPECT_NE(r.out.find("(default $DRAVIK_DRIVE_A or " + drive + ")"), std::string::npos) << r.out;
  }
  TScratchDir dir;
  testing::WriteFile(dir / "drive.img", testing::ReadFile(Sample));
  TCommandResult r = RunInWorkFolder(dir.Path(), {Cli, "read", "--device", dir / "drive.img"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const size_t loaded = r.out.find("Loaded... ");
  ASSERT_NE(loaded, std::string::npos) << r.out;
  // The Loaded line must end with the working image's relative path in the system's own separator
  // style.
  const std::string line = r.out.substr(loaded, r.out.find('\n', loaded) - loaded);
  EXPECT_EQ(line.substr(line.size() - workImage.size()), workImage) << line;
}

#ifndef _WIN32
// Built on a mounted 64 KiB file system, which is too small to hold a converted image.
TEST(Cli, AWorkingFolderTooSmallForAConversionSaysSoAndLeavesNoPartOfIt) {
  TScratchDir dir;
  const std::string small = dir / "small";
  testing::TSmallFileSystem fileSystem(small, "64k");
  if (!fileSystem.Ready()) GTEST_SKIP() << "mounts a small file system, which needs root";
  const std::string samples = DRAVIK_SAMPLES;
  struct Case {
    std::vector<std::string> args;
    std::string converted;
  } cases[] = {
      {{"open", samples + "/sample-msd.img"}, "SAMPLE-MSD.Im~"},
      {{"info", samples + "/sample-im.img"}, "SAMPLE-IM.Im~"},
      {{"write", "--device", dir / "drive.img", samples + "/sample-msd.img"}, "SAMPLE-MSD.Im~"},
  };
  // Results and leftovers are gathered while the file system is mounted, because the leftover
  // files could only be seen on it.
  std::vector<TCommandResult> results;
  std::vector<bool> left;
  for (const Case& c : cases) {
    std::vector<std::string> argv{Cli};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    results.push_back(RunInWorkFolder(small, argv));
    // A converted image is named in the working folder after the upper-case stem with ".Im~".
    left.push_back(std::filesystem::exists(small + "/~DiskImage~/" + c.converted));
  }
  fileSystem.Unmount();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string converted = small + "/~DiskImage~/" + cases[i].converted;
    EXPECT_EQ(results[i].exitCode, 1) << converted;
    // Every command reports the conversion target and the system's reason, and exits 1.
    EXPECT_NE(results[i].err.find(": cannot convert it into " + converted + ": No space left on device"), std::string::npos)
        << results[i].err;
    EXPECT_FALSE(left[i]) << converted << ": a part of the conversion stayed";
  }
  // open also prints its own message about the failed conversion on stdout.
  EXPECT_NE(results[0].out.find("无法写入转换的镜像 " + small + "/~DiskImage~/SAMPLE-MSD.Im~: No space left on device\n"),
            std::string::npos)
      << results[0].out;
  EXPECT_NE(results[2].err.find("; nothing written"), std::string::npos) << results[2].err;
  // write stops before creating the device file.
  EXPECT_FALSE(std::filesystem::exists(dir / "drive.img"));
}
#endif

TEST(Cli, WriteNeverWritesOntoTheImageItWrites) {
  TScratchDir dir;
  const std::string samples = DRAVIK_SAMPLES;
  testing::WriteFile(dir / "t.img", testing::ReadFile(samples + "/sample-track.img"));
  testing::WriteFile(dir / "h.img", testing::ReadFile(samples + "/sample-msd.img"));
  testing::WriteFile(dir / "r.img", testing::ReadFile(Sample));
  ASSERT_TRUE(testing::MakeHardLink(dir / "h.img", dir / "h-link.img"));
  struct Case {
    std::string device;
    std::string image;
  } cases[] = {
      {dir / "t.img", dir / "t.img"},        // a compressed image would become its own raw dump
      {dir / "h-link.img", dir / "h.img"},   // a hard link of a header-prefixed image
      {dir / "./r.img", dir / "r.img"},      // a raw image under another spelling
      {dir / "~DiskImage~/T.Im~", dir / "t.img"},  // the file it is converted into
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> before = testing::ReadFile(c.image);
    // --no-verify is passed, yet every case must be refused before any write.
    TCommandResult r = RunInWorkFolder(dir.Path(), {Cli, "write", "--no-verify", "--device", c.device, c.image});
    EXPECT_EQ(r.exitCode, 1) << c.device << ": " << r.out;
    // The whole of stderr is this one line, which names the device exactly as typed.
    EXPECT_EQ(r.err, "dravik-cli: " + c.device +
                         ": is the image being written (or the file it was converted from); nothing written\n");
    EXPECT_TRUE(testing::ReadFile(c.image) == before) << c.device;
  }
  // The hard-linked file still holds the header-prefixed sample, so h.img was not written through
  // its link.
  EXPECT_TRUE(testing::ReadFile(dir / "h-link.img") == testing::ReadFile(samples + "/sample-msd.img"));
}

TEST(Cli, AResumeOfAReadStoppedBeforeItsOutputCompletesTheWorkingImage) {
  // A read -o that was stopped left its image and map only in the working folder.
  TScratchDir dir;
  const std::vector<uint8_t> disk = testing::ReadFile(Sample);
  testing::WriteFile(dir / "drive.img", disk);
  auto read = [&](std::vector<std::string> args) { return ReadDriveFile(dir, std::move(args)); };
  // The map's first "+" block covers 0xC800 bytes, the 100 kept sectors, and "?" covers the other
  // 0x15B800. 0xC800 + 0x15B800 = 0x168000 = 2880 * 512.
  const std::string workImage = StopWorkReadAfter100Sectors(
      dir, disk, "# Mapfile\n0x00000000     +               1\n0x00000000  0x0000C800  +\n0x0000C800  0x0015B800  ?\n");

  // out.img does not exist, so the resume takes the working folder's image and map. It fills both
  // the output and the working image.
  TCommandResult r = read({"-o", dir / "out.img", "--resume"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("resuming the working folder's"), std::string::npos) << r.err;
  EXPECT_TRUE(testing::ReadFile(dir / "out.img") == disk);
  EXPECT_TRUE(testing::ReadFile(workImage) == disk);
  const std::vector<uint8_t> saved = testing::ReadFile(dir / "out.img.map");
  // The saved map is one good block over all 0x168000 bytes.
  EXPECT_NE(std::string(saved.begin(), saved.end()).find("0x00000000  0x00168000  +"), std::string::npos)
      << std::string(saved.begin(), saved.end());

  // Without its map the working image is named, and no command that would replace it.
  ASSERT_TRUE(testing::RemoveFile(workImage + ".map"));
  // With the working map gone there is nothing to resume. The message must tell the user to copy
  // the image out, and must not suggest a fresh read that would replace it.
  r = read({"-o", dir / "other.img", "--resume"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("copy it out before reading again"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("read without --resume"), std::string::npos) << r.err;
}

TEST(Cli, AResumedReadNeedsTheImageAndATrueMap) {
  TScratchDir dir;
  testing::WriteFile(dir / "drive.img", testing::ReadFile(Sample));
  auto read = [&](std::vector<std::string> args) { return ReadDriveFile(dir, std::move(args)); };
  // A full read writes its map beside the output as out.img.map.
  TCommandResult r = read({"-o", dir / "out.img"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<uint8_t> map = testing::ReadFile(dir / "out.img.map");
  EXPECT_FALSE(map.empty()) << "a map beside the output";
  r = read({"-o", dir / "out.img", "--resume", "--passes", "2"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The resume finds nothing left to reread, so the second pass recovers 0 of 0.
  EXPECT_NE(r.err.find("read 2880 sectors, 0 failed; 0 of 0 recovered by reading again\n"), std::string::npos) << r.err;

  testing::WriteFile(dir / "bad.img", testing::ReadFile(Sample));
  // A map the parser cannot read. The error names the map file.
  testing::WriteFile(dir / "bad.img.map", {'0', 'x', '0', ' ', 'z', '\n'});
  testing::WriteFile(dir / "nomap.img", testing::ReadFile(Sample));
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string error;
  } cases[] = {
      {{"-o", dir / "none.img", "--resume"}, 1, dir / "none.img: no such image to resume"},
      {{"-o", dir / "bad.img", "--resume", "--map", dir / "none.map"}, 1, dir / "none.map: no map of"},
      {{"-o", dir / "bad.img", "--resume"}, 1, dir / "bad.img.map"},
      {{"-o", dir / "drive.img", "--resume"}, 1, dir / "drive.img: is the device being read"},
      {{"-o", dir / "nomap.img", "--resume"}, 1, dir / "nomap.img.map: no map of " + dir / "nomap.img"},
      {{"-o", dir / "out.img", "--resume", "--passes", "0"}, 2, "--passes"},
      {{"-o", dir / "out.img", "--same-disk"}, 2, "--same-disk requires --resume"},
  };
  for (const Case& c : cases) {
    r = read(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.error;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << c.error;
  }
  // None of the failed resumes touched the good map.
  EXPECT_TRUE(testing::ReadFile(dir / "out.img.map") == map);
}

#ifndef _WIN32
TEST(Cli, TheResumeNoticeShowsTheControlCharactersOfTheOutputName) {
  TScratchDir dir;
  const std::vector<uint8_t> disk = testing::ReadFile(Sample);
  testing::WriteFile(dir / "drive.img", disk);
  auto read = [&](std::vector<std::string> args) { return ReadDriveFile(dir, std::move(args)); };
  // This map starts with a bare status line and no comment line, followed by the same blocks as
  // before.
  StopWorkReadAfter100Sectors(dir, disk, "0 ?\n0x00000000  0x0000C800  +\n0x0000C800  0x0015B800  ?\n");
  const std::string out = dir / "o\nut\x1B[2J.img";
  const TCommandResult r = read({"-o", out, "--resume"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The notice prints the missing output name with \xHH escapes, and no raw ESC appears on stderr.
  EXPECT_NE(r.err.find("o\\x0Aut\\x1B[2J.img does not exist: resuming"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x1B'), std::string::npos) << r.err;
  EXPECT_TRUE(testing::ReadFile(out) == disk);
}

TEST(Cli, AFifoAsTheDriveIsRefusedWithoutWaiting) {
  TScratchDir dir;
  // Opening a FIFO for reading waits for a writer, so a program that opened it would hang this
  // test.
  if (!testing::MakeFifo(dir / "fifo")) GTEST_SKIP() << "no FIFOs here";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"read", "--device", dir / "fifo"},
                                               std::vector<std::string>{"write", "--device", dir / "fifo", Sample}}) {
    std::vector<std::string> argv{Cli};
    argv.insert(argv.end(), args.begin(), args.end());
    const TCommandResult r = RunInWorkFolder(dir.Path(), argv);
    EXPECT_EQ(r.exitCode, 1) << args[0] << ": " << r.err;
    // Both commands refuse the FIFO by its kind, before opening it.
    EXPECT_NE(r.err.find(dir / "fifo: not a block device or a file"), std::string::npos) << r.err;
  }
}

// Under a file-size limit a save and a read fail with the reason, as on a full disk, and leave no
// part of their output behind to be taken for the disk.
TEST(Cli, AFileSizeLimitIsAFailureWithItsReasonAndLeavesNoPartialOutput) {
  if (!testing::HaveProgram("sh")) GTEST_SKIP() << "needs sh";
  TScratchDir dir;
  testing::WriteFile(dir / "drive.img", testing::ReadFile(Sample));
  // For sh -c the word after the script becomes $0 and the next becomes $1. So $0 is the program,
  // $1 the working folder, and the rest are its arguments after the shift. The limit applies only
  // to this shell and what it execs.
  const std::string limited = "work=$1; shift; ulimit -f 500 && exec env TMPDIR=\"$work\" \"$0\" \"$@\"";
  struct Case {
    std::vector<std::string> args;
    std::string output;
  } cases[] = {
      {{"save", Sample, dir / "saved.img"}, dir / "saved.img"},
      {{"read", "--device", dir / "drive.img", "-o", dir / "read.img"}, dir / "read.img"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{"sh", "-c", limited, Cli, dir.Path()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // The argument list continues with the subcommand's own arguments.
    const TCommandResult r = RunCommand(argv);
    EXPECT_EQ(r.exitCode, 1) << c.args[0] << ": " << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    // The output path must not exist at all after the failure.
    EXPECT_FALSE(std::filesystem::exists(c.output)) << c.output;
  }
}

TEST(Cli, AReadWhoseImageCannotBeWrittenFailsAndItsMapClaimsOnlyWhatTheImageHolds) {
  if (!testing::HaveProgram("bash")) GTEST_SKIP() << "needs bash";
  TScratchDir dir;
  testing::WriteFile(dir / "drive.img", testing::ReadFile(Sample));
  // Files of at most 400 KiB, and the signal of a larger write ignored, as a full folder answers.
  const TCommandResult r =
      RunCommand({"bash", "-c", "trap '' XFSZ; ulimit -f 400; exec env TMPDIR=\"$1\" \"$2\" read --device \"$3\" -o \"$4\"",
                  "sh", dir.Path(), Cli, dir / "drive.img", dir / "out.img"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("/a.img: cannot write the image: File too large"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("success"), std::string::npos) << r.out;
  // The read fails and prints no success, and the output is not created.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.img")) << "no output claims to be the disk";
  SectorStates states;
  std::string error;
  // The working map is parsed, and it must still be readable after the failed write.
  ASSERT_TRUE(ReadMapfile(dir / "~DiskImage~/a.img.map", 0, states, error)) << error;
  // held counts only whole sectors in the working image, rounding down.
  const size_t held = testing::ReadFile(dir / "~DiskImage~/a.img").size() / 512;
  EXPECT_LT(held, 2880u);
  // No sector past what the image holds may be marked Good.
  for (size_t s = held; s < states.size(); ++s) ASSERT_NE(states[s], SectorState::Good) << s;
}

TEST(Cli, ResumeAndMapTakeAMapOpenToTheEndOfTheDisk) {
  if (!testing::HaveProgram("ddrescuelog")) GTEST_SKIP() << "needs gddrescue";
  TScratchDir dir;
  const std::vector<uint8_t> disk = testing::ReadFile(Sample);
  testing::WriteFile(dir / "drive.img", disk);
  std::vector<uint8_t> image = disk;
  // Zeroes sector 700 of the image, so that sector's bytes differ from the drive.
  std::fill_n(image.begin() + 700 * 512, 512, 0);
  testing::WriteFile(dir / "out.img", image);
  TCommandResult r =
      RunCommand({"sh", "-c", "printf '700\\n' | ddrescuelog -b 512 -c-+ \"$1\"", "sh", dir / "out.img.map"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunCommand({Cli, "map", dir / "out.img.map"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // map accepts this map and shows a '-', that is, the bad block.
  EXPECT_NE(r.out.find('-'), std::string::npos) << r.out;
  r = RunInWorkFolder(dir.Path(), {Cli, "read", "--device", dir / "drive.img", "-o", dir / "out.img", "--resume"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Only sector 700 is reread, which restores the zeroed bytes so the image equals the disk.
  EXPECT_NE(r.err.find("1 of 1 recovered by reading again"), std::string::npos) << r.err;
  EXPECT_TRUE(testing::ReadFile(dir / "out.img") == disk);
}

TEST(Cli, AResumeThatCannotCompareTheDiskNeedsTheUsersWord) {
  TScratchDir dir;
  const std::vector<uint8_t> disk = testing::ReadFile(Sample);
  // The drive holds only the first 100 sectors, which the map calls bad: nothing good can be compared.
  testing::WriteFile(dir / "drive.img", std::vector<uint8_t>(disk.begin(), disk.begin() + 100 * 512));
  std::vector<uint8_t> image = disk;
  std::fill_n(image.begin(), 100 * 512, 0);
  testing::WriteFile(dir / "out.img", image);
  // The first 0xC800 bytes (100 sectors) are bad, and the rest are good but lie past the end of
  // the shortened drive.
  const std::string map = "0 ?\n0x00000000  0x0000C800  -\n0x0000C800  0x0015B800  +\n";
  testing::WriteFile(dir / "out.img.map", std::vector<uint8_t>(map.begin(), map.end()));
  auto resume = [&](std::vector<std::string> more) {
    std::vector<std::string> argv{Cli, "read", "--device", dir / "drive.img", "-o", dir / "out.img", "--resume"};
    argv.insert(argv.end(), more.begin(), more.end());
    return RunInWorkFolder(dir.Path(), argv);
  };
  TCommandResult r = resume({});
  EXPECT_EQ(r.exitCode, 1);
  // No good sector can be compared with the drive, so the resume refuses and leaves the image as
  // it was.
  EXPECT_NE(r.err.find("cannot tell whether the disk in the drive is the one in"), std::string::npos) << r.err;
  EXPECT_TRUE(testing::ReadFile(dir / "out.img") == image);
  // --same-disk vouches for the disk. The 100 bad sectors are reread, and the image then equals
  // the disk.
  r = resume({"--same-disk"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(testing::ReadFile(dir / "out.img") == disk);
}
#endif

TEST(Cli, ExtractWritesTheTreeOfEverySample) {
  for (const fixtures::TSample& sample : fixtures::Samples()) {
    TScratchDir dir;
    // Each sample format must extract the same tree to a new folder.
    TCommandResult r = RunCommand({Cli, "extract", std::string(DRAVIK_SAMPLES) + "/" + sample.name, dir / "out"});
    ASSERT_EQ(r.exitCode, 0) << sample.name << ": " << r.err;
    // The hidden file from the list test, 15 bytes ending in CR LF, is extracted like any other
    // file.
    EXPECT_EQ(testing::ReadFile(dir / "out/Program Files/TOOLS/notes for later.txt"),
              (std::vector<uint8_t>{'H', 'i', 'd', 'd', 'e', 'n', ' ', 'n', 'o', 't', 'e', 's', '.', '\r', '\n'}))
        << sample.name;
    // The file with the Chinese name must keep the 10 bytes shown by open.
    EXPECT_EQ(testing::ReadFile(dir / "out/中文说明.txt").size(), 10u) << sample.name;
  }
  TScratchDir dir;
  testing::WriteFile(dir / "junk.img", {1, 2, 3});
  // An image of an unknown format fails with exit 1. A missing destination is a usage error, exit
  // 2.
  EXPECT_EQ(RunCommand({Cli, "extract", dir / "junk.img", dir / "out"}).exitCode, 1);
  EXPECT_EQ(RunCommand({Cli, "extract", Sample}).exitCode, 2);
}

}  // namespace
}  // namespace dravik
