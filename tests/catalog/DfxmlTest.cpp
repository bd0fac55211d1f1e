// Digests and DFXML of images made by mtools, against the oracles: md5sum and sha256sum of the
// files extract writes, fiwalk's DFXML, xmllint, and sha256sum -c / md5sum -c of the hash log.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "TestSupport.h"
#include "catalog/XmlText.h"
#include "fixtures/HostileImages.h"

namespace dravik {
namespace {

using testing::RunCommand;
using testing::TScratchDir;

// Holds one fileobject as parsed from either tool's DFXML; each field keeps its default when its
// element is absent.
struct TObject {
  uint64_t size = 0;
  bool alloc = false;
  bool folder = false;
  std::vector<std::pair<uint64_t, uint64_t>> runs;  // img_offset, len
  std::map<std::string, std::string> digests;       // lower-case type -> digest
};

// The fileobjects of a DFXML document by file name; both quoting styles, as fiwalk uses '.
std::map<std::string, TObject> FileObjects(const std::string& xml) {
  std::map<std::string, TObject> objects;
  // The lazy [\s\S]*? spans newlines, unlike '.', and stops at the first closing tag, so each
  // match body is exactly one fileobject.
  const std::regex object("<fileobject>([\\s\\S]*?)</fileobject>");
  const std::regex name("<filename>([^<]*)</filename>"), size("<filesize>(\\d+)</filesize>"),
      alloc("<alloc>(\\d)</alloc>");
  // Within one byte_run tag, img_offset must come before len, with either kind of quote.
  const std::regex run("<byte_run [^>]*img_offset=['\"](\\d+)['\"][^>]*len=['\"](\\d+)['\"]");
  const std::regex digest("<hashdigest type=['\"](\\w+)['\"]>(\\w+)</hashdigest>");
  for (std::sregex_iterator it(xml.begin(), xml.end(), object), end; it != end; ++it) {
    const std::string body = (*it)[1];
    std::smatch m;
    // A fileobject without a filename is dropped, and a later one with the same name replaces the
    // earlier one.
    if (!std::regex_search(body, m, name)) continue;
    TObject o;
    const std::string filename = m[1];
    if (std::regex_search(body, m, size)) o.size = std::stoull(m[1]);
    if (std::regex_search(body, m, alloc)) o.alloc = m[1] == "1";
    o.folder = body.find("<name_type>d</name_type>") != std::string::npos;
    for (std::sregex_iterator r(body.begin(), body.end(), run); r != end; ++r)
      o.runs.emplace_back(std::stoull((*r)[1]), std::stoull((*r)[2]));
    for (std::sregex_iterator d(body.begin(), body.end(), digest); d != end; ++d) {
      std::string type = (*d)[1];
      // Types are lower-cased so that MD5 and md5 land under the one key the tests look up.
      for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      o.digests[type] = (*d)[2];
    }
    objects[filename] = o;
  }
  return objects;
}

// Short names that mtools stored with Windows NT's lower-case flags: fiwalk shows them in lower case,
// the listing as DOS stores them. Names are compared regardless of case.
std::map<std::string, TObject> ByUpperName(const std::map<std::string, TObject>& objects) {
  // Upper-cases every key so fiwalk's lower-case names meet the listing's DOS ones. Names that
  // differ only by case collapse to the last one in the map's sorted order.
  std::map<std::string, TObject> upper;
  for (const auto& [name, object] : objects) {
    std::string key = name;
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    upper[key] = object;
  }
  return upper;
}

class DfxmlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips the whole fixture when any of these tools is missing.
    for (const char* program : {"mkfs.fat", "mcopy", "fiwalk", "xmllint", "md5sum", "sha256sum"})
      if (!testing::HaveProgram(program)) GTEST_SKIP() << program << " is needed (test.sh installs it)";
    // MTOOLS_SKIP_CHECK tells mtools to skip its sanity checks of the filesystem.
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    image_ = dir_ / "disk.img";
    // -C creates a new image of 1440 one-KiB blocks, 1474560 bytes, the size the map and byte_run
    // checks below rely on.
    Run({"mkfs.fat", "-C", "-n", "ARCHIVE", image_, "1440"});
    Run({"mmd", "-i", image_, "::/Docs", "::/Docs/Deeper"});
    // A file that is fragmented: the space of a deleted one between its clusters.
    Copy("/first.bin", 3000);
    Copy("/gap.bin", 1500);
    Copy("/Docs/A long name, with spaces.txt", 777);
    Copy("/Docs/Deeper/empty.txt", 0);
    Copy("/EXACT.BIN", 1024);
    // gap.bin is deleted after EXACT.BIN is written, so a free gap lies between allocated
    // clusters. fragmented.dat has 9000 bytes, more than the 1500-byte gap, and is expected to
    // fill the gap and continue beyond it, giving the two runs checked later.
    Run({"mdel", "-i", image_, "::/gap.bin"});
    Copy("/Docs/fragmented.dat", 9000);
    // A deleted file whose clusters are still free, and one in a folder.
    Copy("/later.txt", 2000);
    Copy("/Docs/Deeper/Old report.doc", 1200);
    // Deleted last, so no later copy reuses these clusters and their data can still be read for
    // the digests compared below.
    Run({"mdel", "-i", image_, "::/later.txt", "::/Docs/Deeper/Old report.doc"});
  }

  // A fatal ASSERT here ends only this helper, not the calling test or SetUp.
  void Run(const std::vector<std::string>& argv) {
    const testing::TCommandResult r = RunCommand(argv);
    ASSERT_EQ(r.exitCode, 0) << argv[0] << ": " << r.err;
  }

  void Copy(const std::string& target, size_t size) {
    std::vector<uint8_t> bytes(size);
    // Each byte is (i * 7 + size) mod 256, so files of different sizes differ from their first
    // byte; 1500 bytes start with 220.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + size);
    const std::string local = dir_ / "upload";
    testing::WriteFile(local, bytes);
    // Every copy goes through the same local file; -o lets mcopy overwrite a name without asking.
    Run({"mcopy", "-o", "-i", image_, local, "::" + target});
  }

  TScratchDir dir_;
  std::string image_;
};

TEST_F(DfxmlTest, EqualsFiwalkInSizesRunsAndDigestsOfEveryLiveFile) {
  const testing::TCommandResult ours = RunCommand({DRAVIK_CLI, "dfxml", image_});
  ASSERT_EQ(ours.exitCode, 0) << ours.err;
  const std::string fiwalkXml = dir_ / "fiwalk.xml";
  Run({"fiwalk", "-X", fiwalkXml, image_});
  const std::vector<uint8_t> fiwalkBytes = testing::ReadFile(fiwalkXml);
  const std::map<std::string, TObject> mine = ByUpperName(FileObjects(ours.out));
  const std::map<std::string, TObject> theirs =
      ByUpperName(FileObjects(std::string(fiwalkBytes.begin(), fiwalkBytes.end())));
  size_t compared = 0;
  for (const auto& [name, expected] : theirs) {
    // Only allocated objects with real names are compared. fiwalk's . and .. entries, its $-named
    // virtual files and the volume label entry are skipped.
    const bool dotName = name.ends_with("/.") || name.ends_with("/..") || name == "." || name == "..";
    const bool special = name.starts_with("$") || name.find("(VOLUME LABEL ENTRY)") != std::string::npos;
    if (!expected.alloc || dotName || special) continue;
    const auto found = mine.find(name);
    ASSERT_NE(found, mine.end()) << name << " is missing";
    const TObject& o = found->second;
    EXPECT_TRUE(o.alloc) << name;
    EXPECT_EQ(o.folder, expected.folder) << name;
    EXPECT_EQ(o.size, expected.size) << name;
    // The runs must agree in order, offset and length, which checks the fragmented file run by
    // run.
    EXPECT_EQ(o.runs, expected.runs) << name;
    // fiwalk gives no digests of an empty file.
    if (expected.size > 0) {
      EXPECT_EQ(o.digests.at("md5"), expected.digests.at("md5")) << name;
      EXPECT_EQ(o.digests.at("sha1"), expected.digests.at("sha1")) << name;
    }
    ++compared;
  }
  // The five files are first.bin, EXACT.BIN, the long-named text, empty.txt and fragmented.dat;
  // the two folders are Docs and Docs/Deeper.
  EXPECT_EQ(compared, 7u) << "five files and two folders";
  EXPECT_EQ(mine.at("DOCS/FRAGMENTED.DAT").runs.size(), 2u) << "the fixture should fragment this file";
}

TEST_F(DfxmlTest, GivesDeletedFilesAsFiwalkDoes) {
  const testing::TCommandResult ours = RunCommand({DRAVIK_CLI, "dfxml", image_});
  ASSERT_EQ(ours.exitCode, 0) << ours.err;
  const std::string fiwalkXml = dir_ / "fiwalk.xml";
  Run({"fiwalk", "-X", fiwalkXml, image_});
  const std::vector<uint8_t> fiwalkBytes = testing::ReadFile(fiwalkXml);
  const std::map<std::string, TObject> mine = ByUpperName(FileObjects(ours.out));
  const std::map<std::string, TObject> theirs =
      ByUpperName(FileObjects(std::string(fiwalkBytes.begin(), fiwalkBytes.end())));
  // The Sleuth Kit names a deleted file by its long name, or its 8.3 name with "_" for the lost
  // first letter, as we do where no long name tells it.
  for (const char* name : {"_ATER.TXT", "DOCS/DEEPER/OLD REPORT.DOC"}) {
    // later.txt has no long name, so it appears as _ATER.TXT; Old report.doc is found under its
    // long name.
    SCOPED_TRACE(name);
    ASSERT_TRUE(theirs.count(name)) << "fiwalk lists it";
    ASSERT_TRUE(mine.count(name)) << ours.out.substr(0, 2000);
    const TObject& expected = theirs.at(name);
    const TObject& o = mine.at(name);
    EXPECT_FALSE(expected.alloc);
    EXPECT_FALSE(o.alloc);
    // Size, runs and md5 must agree, even though neither document marks the file allocated.
    EXPECT_EQ(o.size, expected.size);
    EXPECT_EQ(o.runs, expected.runs);
    EXPECT_EQ(o.digests.at("md5"), expected.digests.at("md5"));
  }
  // allocated_only 0 states that unallocated files are included in the document.
  EXPECT_NE(ours.out.find("<allocated_only>0</allocated_only>"), std::string::npos);
}

TEST_F(DfxmlTest, IsWellFormedAndWrittenAsANewFile) {
  const std::string out = dir_ / "disk.xml";
  ASSERT_EQ(RunCommand({DRAVIK_CLI, "dfxml", image_, "-o", out}).exitCode, 0);
  const testing::TCommandResult lint = RunCommand({"xmllint", "--noout", out});
  EXPECT_EQ(lint.exitCode, 0) << lint.err;
  // Never the image itself.
  const std::vector<uint8_t> before = testing::ReadFile(image_);
  // Naming the image as the output is refused with exit code 1, and the image keeps the bytes it
  // had before.
  EXPECT_EQ(RunCommand({DRAVIK_CLI, "dfxml", image_, "-o", image_}).exitCode, 1);
  EXPECT_EQ(testing::ReadFile(image_), before);
}

// A mapfile of the image in GNU ddrescue's layout: every sector good but the one at badOffset.
std::string WriteMapWithBadSector(const std::string& path, uint64_t imageBytes, uint64_t badOffset) {
  // Writes three blocks after the status line: good bytes up to badOffset, one 512-byte block
  // marked '-', and good bytes to the end. For badOffset 0x10000 in 1474560 bytes, the last block
  // starts at 0x10200 with length 0x157E00. badOffset + 512 must not exceed imageBytes, because
  // the last length is unsigned.
  char text[256];
  std::snprintf(text, sizeof text,
                "# Mapfile\n0x00000000  +  1\n0x00000000  0x%08llX  +\n0x%08llX  0x00000200  -\n0x%08llX  0x%08llX  +\n",
                static_cast<unsigned long long>(badOffset), static_cast<unsigned long long>(badOffset),
                static_cast<unsigned long long>(badOffset + 512),
                static_cast<unsigned long long>(imageBytes - badOffset - 512));
  testing::WriteFile(path, std::vector<uint8_t>(text, text + std::strlen(text)));
  return path;
}

TEST_F(DfxmlTest, ValidatesAgainstTheDfxmlSchema) {
  // Writes the text to a file and checks it against the DFXML schema, returning xmllint's result.
  const auto validate = [](const std::string& xml, const std::string& path) {
    testing::WriteFile(path, std::vector<uint8_t>(xml.begin(), xml.end()));
    return RunCommand({"xmllint", "--noout", "--schema", DRAVIK_DFXML_SCHEMA, path});
  };
  const testing::TCommandResult plain = RunCommand({DRAVIK_CLI, "dfxml", image_});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  const testing::TCommandResult lint = validate(plain.out, dir_ / "plain.xml");
  EXPECT_EQ(lint.exitCode, 0) << lint.err;
  // The image's digests are the volume's one run; sha256sum is the oracle.
  const testing::TCommandResult sum = RunCommand({"sha256sum", image_});
  // The volume is described as one run from offset 0 over all 1474560 bytes. sha256sum prints the
  // 64 hex characters of the digest first.
  EXPECT_NE(plain.out.find("<byte_run img_offset=\"0\" len=\"1474560\">"), std::string::npos);
  EXPECT_NE(plain.out.find("<hashdigest type=\"sha256\">" + sum.out.substr(0, 64) + "</hashdigest>"), std::string::npos);

  // A bad sector in the second run of the fragmented file: the map's damage is left out of the
  // valid document, with a word on stderr, and written with --extended.
  const std::map<std::string, TObject> objects = ByUpperName(FileObjects(plain.out));
  const TObject& fragmented = objects.at("DOCS/FRAGMENTED.DAT");
  ASSERT_EQ(fragmented.runs.size(), 2u);
  // The bad sector starts at the first byte of the file's second run.
  const std::string map = WriteMapWithBadSector(dir_ / "bad.map", 1474560, fragmented.runs[1].first);
  const testing::TCommandResult mapped = RunCommand({DRAVIK_CLI, "dfxml", image_, "--map", map});
  ASSERT_EQ(mapped.exitCode, 0) << mapped.err;
  // Without --extended the damage is left out, but stderr names the option that would include it.
  EXPECT_NE(mapped.err.find("--extended"), std::string::npos) << mapped.err;
  const testing::TCommandResult mappedLint = validate(mapped.out, dir_ / "mapped.xml");
  EXPECT_EQ(mappedLint.exitCode, 0) << mappedLint.err;
  const testing::TCommandResult extended = RunCommand({DRAVIK_CLI, "dfxml", image_, "--map", map, "--extended"});
  ASSERT_EQ(extended.exitCode, 0) << extended.err;
  const std::regex damaged("<filename>Docs/fragmented.dat</filename>[\\s\\S]*?"
                           "<dravik:damaged_sectors>1</dravik:damaged_sectors>",
                           std::regex::icase);
  EXPECT_TRUE(std::regex_search(extended.out, damaged)) << extended.out;
  // One sector, and only one, since the map marks just 512 bytes bad.
  EXPECT_EQ(extended.out.find("<dravik:damaged_sectors>2"), std::string::npos);

  // The schema has teeth: Dravik's own elements, a misplaced element and a wrong name type fail.
  EXPECT_NE(validate(extended.out, dir_ / "extended.xml").exitCode, 0);
  // Cuts the first filesize line and puts it back just before that object's closing tag. The
  // insert falls after the cut point, so erasing at the old position afterwards still removes the
  // original line.
  std::string misplaced = plain.out;
  const size_t size = misplaced.find("      <filesize>");
  const size_t afterSize = misplaced.find('\n', size) + 1;
  misplaced.insert(misplaced.find("</fileobject>", size), misplaced.substr(size, afterSize - size));
  misplaced.erase(size, afterSize - size);
  EXPECT_NE(validate(misplaced, dir_ / "misplaced.xml").exitCode, 0);
  std::string wrongType = plain.out;
  // Replaces the 13 characters of <name_type>r< so that the name type becomes f, which the schema
  // must reject.
  wrongType.replace(wrongType.find("<name_type>r<"), 13, "<name_type>f<");
  EXPECT_NE(validate(wrongType, dir_ / "type.xml").exitCode, 0);
}

TEST_F(DfxmlTest, ListDigestsEqualTheCoreutilsOfExtractedFiles) {
  const std::string folder = dir_ / "out";
  // The extracted copies are what the coreutils hash, so each listed digest is checked against the
  // bytes that extract writes.
  ASSERT_EQ(RunCommand({DRAVIK_CLI, "extract", image_, folder}).exitCode, 0);
  const testing::TCommandResult listed = RunCommand({DRAVIK_CLI, "list", image_, "--json", "--hash", "sha256,md5"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  size_t files = 0;
  for (const auto& node : nlohmann::json::parse(listed.out)) {
    // Folders carry no digest fields.
    if (node["dir"].get<bool>()) {
      EXPECT_FALSE(node.contains("md5"));
      continue;
    }
    const std::string local = folder + "/" + node["path"].get<std::string>();
    for (const char* kind : {"md5", "sha256"}) {
      const testing::TCommandResult sum = RunCommand({std::string(kind) + "sum", local});
      ASSERT_EQ(sum.exitCode, 0) << sum.err;
      // md5sum and sha256sum print the digest, then a space and the path, so the digest is
      // everything before the first space.
      EXPECT_EQ(node[kind].get<std::string>(), sum.out.substr(0, sum.out.find(' '))) << local;
    }
    ++files;
  }
  EXPECT_EQ(files, 5u);
  // The text listing puts the columns after each file's line, in the order asked.
  const testing::TCommandResult text = RunCommand({DRAVIK_CLI, "list", image_, "--hash", "md5"});
  std::string exact;
  for (const auto& node : nlohmann::json::parse(listed.out))
    if (node["path"] == "EXACT.BIN") exact = node["md5"];
  EXPECT_NE(text.out.find("\\EXACT.BIN  " + exact + "\n"), std::string::npos) << text.out;
  // An unknown kind among the requested ones makes the command exit with 2.
  EXPECT_EQ(RunCommand({DRAVIK_CLI, "list", image_, "--hash", "md5,crc"}).exitCode, 2);
}

TEST_F(DfxmlTest, ListGivesDigestsAndDamageMarksTogether) {
  const testing::TCommandResult described = RunCommand({DRAVIK_CLI, "dfxml", image_});
  ASSERT_EQ(described.exitCode, 0) << described.err;
  const TObject fragmented = ByUpperName(FileObjects(described.out)).at("DOCS/FRAGMENTED.DAT");
  ASSERT_EQ(fragmented.runs.size(), 2u);
  // The bad sector is placed at the start of the fragmented file's second run, as in the schema
  // test.
  const std::string map = WriteMapWithBadSector(dir_ / "bad.map", 1474560, fragmented.runs[1].first);
  const std::string folder = dir_ / "out";
  ASSERT_EQ(RunCommand({DRAVIK_CLI, "extract", image_, folder}).exitCode, 0);

  const testing::TCommandResult listed =
      RunCommand({DRAVIK_CLI, "list", image_, "--json", "--hash", "md5,sha256", "--map", map});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  size_t files = 0;
  for (const auto& node : nlohmann::json::parse(listed.out)) {
    const std::string path = node["path"];
    // Every node, folder or file, carries a damaged count; only the fragmented file's count is 1.
    EXPECT_EQ(node["damaged"].get<int>(), path == "Docs/fragmented.dat" ? 1 : 0) << path;
    if (node["dir"].get<bool>()) continue;
    const testing::TCommandResult sum = RunCommand({"sha256sum", folder + "/" + path});
    // The digest still equals the extracted file's, so marking a sector damaged leaves the digest
    // unchanged.
    EXPECT_EQ(node["sha256"].get<std::string>(), sum.out.substr(0, 64)) << path;
    EXPECT_TRUE(node.contains("md5")) << path;
    ++files;
  }
  EXPECT_EQ(files, 5u);
  const testing::TCommandResult text = RunCommand({DRAVIK_CLI, "list", image_, "--hash", "sha256", "--map", map});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  const testing::TCommandResult sum = RunCommand({"sha256sum", folder + "/Docs/fragmented.dat"});
  // The text line gives the path, then the digest, then the damage count in sectors.
  EXPECT_NE(text.out.find("\\Docs\\fragmented.dat  " + sum.out.substr(0, 64) + "  [damaged: 1 sector]\n"),
            std::string::npos)
      << text.out;
}

TEST_F(DfxmlTest, InfoGivesTheDigestsOfTheRawImage) {
  const testing::TCommandResult info = RunCommand({DRAVIK_CLI, "info", image_, "--json"});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  const testing::TCommandResult sum = RunCommand({"sha256sum", image_});
  // info's sha256 is the digest of the whole raw image file.
  EXPECT_EQ(nlohmann::json::parse(info.out)["sha256"].get<std::string>(), sum.out.substr(0, 64));
}

TEST_F(DfxmlTest, ReadWritesAHashLogThatTheCoreutilsCheck) {
  const std::string out = dir_ / "read.img";
  const std::string victim = dir_ / "victim";
  testing::WriteFile(victim, {'k', 'e', 'e', 'p'});
  // A link planted where the log goes is replaced, never written through.
  ASSERT_TRUE(testing::MakeSymbolicLink(victim, out + ".hashes"));
  const testing::TCommandResult read = RunCommand({DRAVIK_CLI, "read", "--device", image_, "-o", out});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(testing::ReadFile(victim), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  const testing::TCommandResult sum = RunCommand({"sha256sum", out});
  // The read reports the image's sha256 on stderr.
  EXPECT_NE(read.err.find("sha256 " + sum.out.substr(0, 64)), std::string::npos) << read.err;
  for (const char* check : {"sha256sum", "md5sum", "cksum"}) {
    const testing::TCommandResult r =
        RunCommand({"sh", "-c", "cd '" + dir_.Path() + "' && " + check + " -c read.img.hashes"});
    EXPECT_EQ(r.exitCode, 0) << check << ": " << r.out << r.err;
    EXPECT_NE(r.out.find("read.img: OK"), std::string::npos) << check << ": " << r.out;
  }
}

TEST(DfxmlHostileTest, DeepTreeOutputStaysBounded) {
  TScratchDir dir;
  const std::string image = dir / "deep.img";
  fixtures::WriteHostileImage(image, fixtures::DeepLongNameTree());
  const testing::TCommandResult r = RunCommand({DRAVIK_CLI, "dfxml", image});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // A thousand folders of 255-character names: whole paths on every object would be 130 MB.
  EXPECT_LT(r.out.size(), 8u << 20);
}

TEST(XmlTextTest, EscapesMarkupControlsAndBytesThatAreNotUtf8) {
  // Markup characters become entities. Control characters, NUL and the backslash become \xHH, so
  // an escape cannot be mistaken for text. Valid UTF-8 passes unchanged. Each byte of an invalid
  // or overlong sequence, or of a character that XML 1.0 excludes, is escaped on its own.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain.txt", "plain.txt"},
      {"a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d&apos;"},
      {std::string("tab\tnl\ncr\rnul") + '\0', "tab\\x09nl\\x0Acr\\x0Dnul\\x00"},
      {"back\\slash", "back\\x5Cslash"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},  // 中文 stays
      {"bad\xFF\xC0\x80", "bad\\xFF\\xC0\\x80"},                // not UTF-8, an overlong NUL
      {"\xEF\xBF\xBE", "\\xEF\\xBF\\xBE"},                      // U+FFFE, which XML 1.0 excludes
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(XmlText(in), out) << in;
}

}  // namespace
}  // namespace dravik
