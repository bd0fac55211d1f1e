// The catalogue as an archivist meets it: its rows against the listing and boot report of each
// image, runs repeated and in parallel, searches, and catalogues and folders that fight back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include "TestSupport.h"
#include "catalog/ImageDescription.h"
#include "fixtures/Fat12Builder.h"
#include "fixtures/ImdFiles.h"
#include "fixtures/SampleDisk.h"

namespace dravik {
namespace {

using testing::RunCommand;
using testing::TCommandResult;
using testing::TScratchDir;

// Runs the program's catalog command as a child process against scratch folders of images. The
// images are made by mkfs.fat and mtools or come from fixtures, and the resulting SQLite database
// is read only through the sqlite3 program. Rows are compared with the same program's info and
// list output, with md5sum, sha256sum and mshortname, and across reruns and worker counts.
// Damaged, locked, read-only and full catalogues are also covered. Cli is the program path the
// tests launch. HaveTools decides whether a test runs at all before MakeMtoolsImage or FillFolder
// lays out images.
const std::string Cli = DRAVIK_CLI;

// The rows a query gives, read by the sqlite3 program (not by the catalogue's own code).
nlohmann::json Query(const std::string& db, const std::string& sql) {
  const TCommandResult r = RunCommand({"sqlite3", "-json", db, sql});
  // EXPECT rather than ASSERT, since a gtest fatal assertion cannot return from a function that
  // yields a value.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // sqlite3 -json prints nothing for a query with no rows, so blank output becomes an empty array
  // instead of a parse error.
  if (r.out.find_first_not_of(" \n") == std::string::npos) return nlohmann::json::array();
  return nlohmann::json::parse(r.out);
}

std::string Dump(const std::string& db) {
  // The .dump text holds schema and content as SQL, so two dumps compare byte for byte to prove a
  // catalogue unchanged.
  const TCommandResult r = RunCommand({"sqlite3", db, ".dump"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

TCommandResult Catalog(const std::vector<std::string>& args) {
  // The database path comes first among the caller's arguments, then images, folders or options.
  std::vector<std::string> argv{Cli, "catalog"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(argv);
}

// A disk that mkfs.fat formats and mcopy fills: a long name, a folder, and `extra` small files.
void MakeMtoolsImage(const std::string& path, const std::string& label, int extra = 0) {
  // The -C flag creates the file, 1440 one-kilobyte blocks make a 1.44 MB disk, and -n sets the
  // label. An ASSERT failure here returns only from this helper.
  ASSERT_EQ(RunCommand({"mkfs.fat", "-C", "-n", label, path, "1440"}).exitCode, 0);
  const std::string content = path + ".content";
  // Both copied files hold the label's bytes, so images with different labels differ in content.
  testing::WriteFile(content, std::vector<uint8_t>(label.begin(), label.end()));
  auto copy = [&](const std::string& name) {
    // The "::" prefix tells mtools the destination is a path inside the image.
    const TCommandResult r = RunCommand({"mcopy", "-i", path, content, "::" + name});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  };
  copy("README.TXT");
  // A folder name with spaces, so it gets a long name and a generated 8.3 name.
  ASSERT_EQ(RunCommand({"mmd", "-i", path, "::Letters to home"}).exitCode, 0);
  copy("Letters to home/A letter of 1994.txt");
  // The content file sits beside the image, and it is removed so a later walk of that folder does
  // not meet it.
  std::remove(content.c_str());
  // The other files in one mcopy.
  if (extra == 0) return;
  // File i holds i bytes of value i, so file 0 is empty and the sizes run 0, 1, 2 up to extra−1.
  const std::string folder = path + ".files";
  ASSERT_TRUE(testing::MakeFolder(folder));
  std::vector<std::string> argv{"mcopy", "-i", path};
  for (int i = 0; i < extra; ++i) {
    argv.push_back(folder + "/Some file of the box " + std::to_string(i) + ".dat");
    testing::WriteFile(argv.back(), std::vector<uint8_t>(static_cast<size_t>(i), static_cast<uint8_t>(i)));
  }
  // The last mcopy argument is the destination folder inside the image.
  argv.push_back("::Letters to home");
  const TCommandResult r = RunCommand(argv);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Removed for the same reason as the content file: it lies beside the image.
  RunCommand({"rm", "-r", folder});
}

bool HaveTools() {
  // mcopy stands for all of mtools here; mmd and mshortname are used too but not probed.
  return testing::HaveProgram("sqlite3") && testing::HaveProgram("mkfs.fat") && testing::HaveProgram("mcopy");
}

// A folder of images of every format the session opens, with a file beside them that is none.
void FillFolder(const TScratchDir& dir) {
  // disk1 gets only the two fixed files, while disk2 gets five more in its folder.
  MakeMtoolsImage(dir / "disk1.img", "FIRST");
  MakeMtoolsImage(dir / "disk2.img", "SECOND", 5);
  ASSERT_TRUE(testing::MakeFolder(dir / "box"));
  for (const fixtures::TSample& sample : fixtures::Samples()) testing::WriteFile(dir / ("box/" + sample.name), sample.bytes);
  // The one file of the walk that is no image.
  testing::WriteFile(dir / "box/notes.txt", {'n', 'o', 't', 'e', 's', '\n'});
}

TEST(Catalog, RowsOfEachImageAreItsListingAndBootReport) {
  if (!HaveTools()) GTEST_SKIP() << "sqlite3, mkfs.fat or mtools missing";
  TScratchDir dir;
  FillFolder(dir);
  const std::string db = dir / "cat.db";
  const TCommandResult run = Catalog({db, dir / "disk1.img", dir / "disk2.img", dir / "box"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const nlohmann::json images = Query(db, "SELECT * FROM images ORDER BY id");
  // Two mtools images plus one per sample; notes.txt gets no row.
  ASSERT_EQ(images.size(), 2 + fixtures::Samples().size());
  std::set<std::string> formats;
  for (const nlohmann::json& image : images) {
    const std::string path = image["path"];
    SCOPED_TRACE(path);
    EXPECT_TRUE(image["error"].is_null());
    formats.insert(image["format"].get<std::string>());

    // The recorded path is handed straight to info, so it must open as stored.
    const TCommandResult info = RunCommand({Cli, "info", "--json", path});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    const nlohmann::json boot = nlohmann::json::parse(info.out);
    for (const char* field : {"bytes_per_sector", "sectors_per_cluster", "reserved_sectors", "fat_count", "root_entries",
                              "total_sectors", "sector_count", "media_descriptor", "sectors_per_fat", "sectors_per_track",
                              "heads", "hidden_sectors", "file_system_type"})
      EXPECT_EQ(image[field], boot[field]) << field;
    // The catalogue's serial is the boot report's volume_serial under another key.
    EXPECT_EQ(image["serial"], boot["volume_serial"]);

    const TCommandResult list = RunCommand({Cli, "list", "--json", path});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    nlohmann::json nodes = nlohmann::json::parse(list.out);
    nodes.erase(nodes.begin());  // the root, which is no file
    const std::string ofImage = "image_id = " + std::to_string(image["id"].get<int>());
    // Rows in id order are paired index by index with the listing. The catalogue must therefore
    // insert live entries in the order list prints them.
    const nlohmann::json files = Query(db, "SELECT * FROM files WHERE deleted = 0 AND " + ofImage + " ORDER BY id");
    ASSERT_EQ(files.size(), nodes.size());
    int fileCount = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
      const nlohmann::json& node = nodes[i];
      const nlohmann::json& row = files[i];
      EXPECT_EQ(row["path"], node["path"]);
      EXPECT_EQ(row["long_name"], node["name"]);
      // SQLite stores the folder flag as 0 or 1, while list gives a JSON boolean.
      EXPECT_EQ(row["dir"].get<int>() == 1, node["dir"].get<bool>());
      EXPECT_EQ(row["attr"], node["attr"]);
      EXPECT_EQ(row["size"], node["size"]);
      for (const char* time : {"write_time", "create_time", "access_time"}) EXPECT_EQ(row[time], node[time]) << time;
      // Digests are compared only where the listing carries them.
      for (const char* digest : {"md5", "sha1", "sha256"})
        if (node.contains(digest)) {
          EXPECT_EQ(row[digest], node[digest]) << digest;
        }
      EXPECT_EQ(row["deleted"], 0);
      EXPECT_EQ(row["damaged_sectors"], 0);
      fileCount += node["dir"].get<bool>() ? 0 : 1;
    }
    EXPECT_EQ(image["files"], fileCount);
    // Folders plus files account for every listed node except the root.
    EXPECT_EQ(image["folders"].get<int>() + fileCount, static_cast<int>(nodes.size()));

    // The deleted entries after the live ones, as list --deleted finds them.
    const TCommandResult listDeleted = RunCommand({Cli, "list", "--deleted", "--json", path});
    ASSERT_EQ(listDeleted.exitCode, 0) << listDeleted.err;
    nlohmann::json gone = nlohmann::json::array();
    // With --deleted the listing mixes live and deleted nodes; only the deleted ones are kept.
    for (const nlohmann::json& node : nlohmann::json::parse(listDeleted.out))
      if (node["deleted"].get<bool>()) gone.push_back(node);
    const nlohmann::json deletedRows = Query(db, "SELECT * FROM files WHERE deleted = 1 AND " + ofImage + " ORDER BY id");
    ASSERT_EQ(deletedRows.size(), gone.size());
    EXPECT_EQ(image["deleted_entries"], static_cast<int>(gone.size()));
    for (size_t i = 0; i < gone.size(); ++i) {
      EXPECT_EQ(deletedRows[i]["path"], gone[i]["path"]);
      EXPECT_EQ(deletedRows[i]["short_name"], gone[i]["short_name"]);
      EXPECT_EQ(deletedRows[i]["size"], gone[i]["size"]);
      // The listing's state field is stored in the recoverability column.
      EXPECT_EQ(deletedRows[i]["recoverability"], gone[i]["state"]);
    }
  }
  // A set, so each format counts once however many images share it.
  EXPECT_EQ(formats, (std::set<std::string>{"raw", "track image", "header image"}));

  // Labels and 8.3 names as mtools gives them.
  EXPECT_EQ(Query(db, "SELECT label FROM images WHERE path LIKE '%disk1.img'")[0]["label"], "FIRST");
  // mshortname prints "::/" plus the 8.3 path mtools assigned, which must end in the short name
  // the catalogue stored.
  const TCommandResult shortName =
      RunCommand({"mshortname", "-i", dir / "disk1.img", "::Letters to home/A letter of 1994.txt"});
  ASSERT_EQ(shortName.exitCode, 0) << shortName.err;
  const nlohmann::json letter =
      Query(db, "SELECT short_name FROM files f JOIN images i ON i.id = f.image_id "
                "WHERE i.path LIKE '%disk1.img' AND f.long_name = 'A letter of 1994.txt'");
  ASSERT_EQ(letter.size(), 1u);
  EXPECT_EQ(shortName.out, "::/LETTER~1/" + letter[0]["short_name"].get<std::string>() + "\n");

  // Digests of whole images equal md5sum's and sha256sum's, once the catalogue has them.
  const nlohmann::json raw = Query(db, "SELECT md5, sha256 FROM images WHERE path LIKE '%disk2.img'")[0];
  // Whole-image digests may be null; they are compared only when present.
  if (!raw["md5"].is_null()) {
    EXPECT_EQ(RunCommand({"md5sum", dir / "disk2.img"}).out.substr(0, 32), raw["md5"]);
    EXPECT_EQ(RunCommand({"sha256sum", dir / "disk2.img"}).out.substr(0, 64), raw["sha256"]);
  }
}

TEST(Catalog, AnArchiveImageIsRecordedWithTheSectorsItRecordedAsNotGood) {
  if (!HaveTools()) GTEST_SKIP() << "sqlite3, mkfs.fat or mtools missing";
  TScratchDir dir;
  const fixtures::THandMadeImd disk = fixtures::HandMadeImd();
  testing::WriteFile(dir / "hand.imd", disk.file);
  const std::string db = dir / "cat.db";
  const TCommandResult run = Catalog({db, dir.Path()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const nlohmann::json images = Query(db, "SELECT format, sectors_not_good, error, sha256 FROM images");
  ASSERT_EQ(images.size(), 1u) << run.err;
  EXPECT_EQ(images[0]["format"], "ImageDisk");
  EXPECT_TRUE(images[0]["error"].is_null());
  // Sectors not good are the fixture's bad and missing sectors together.
  EXPECT_EQ(images[0]["sectors_not_good"], static_cast<int>(disk.bad + disk.missing));
  // The digests are of the raw dump the archive stands for.
  testing::WriteFile(dir / "hand.raw", disk.raw);
  // The raw dump is written out only so sha256sum can hash it.
  EXPECT_EQ(images[0]["sha256"], RunCommand({"sha256sum", dir / "hand.raw"}).out.substr(0, 64));
}

// An archive met in a walk that cannot be opened is an image with an error, never a file that is
// no image: a damaged one, and a sound one whose conversion has no room in the working folder.
TEST(Catalog, AnArchiveThatCannotBeOpenedInAWalkIsRecordedWithItsReason) {
  if (!HaveTools()) GTEST_SKIP() << "sqlite3, mkfs.fat or mtools missing";
  TScratchDir dir;
  const fixtures::THandMadeImd disk = fixtures::HandMadeImd();
  ASSERT_TRUE(testing::MakeFolder(dir / "damaged"));
  // The first half of a sound archive, cut short.
  testing::WriteFile(dir / "damaged/cut.imd", {disk.file.begin(), disk.file.begin() + disk.file.size() / 2});
  ASSERT_TRUE(testing::MakeFolder(dir / "sound"));
  testing::WriteFile(dir / "sound/hand.imd", disk.file);
  // A 4 KB file system serves as the working folder, so a converted image does not fit there.
  testing::TSmallFileSystem work(dir / "work", "4k");
  if (!work.Ready()) GTEST_SKIP() << "cannot mount a small file system";
  struct TCase {
    std::string folder, tmpdir, reason;
  };
  // The damaged case keeps a roomy TMPDIR, so only the cut file can cause its error.
  for (const TCase& c : {TCase{"damaged", dir.Path(), "ImageDisk file: "}, TCase{"sound", dir / "work", "cannot convert it"}}) {
    SCOPED_TRACE(c.folder);
    const std::string db = dir / (c.folder + ".db");
    // env sets TMPDIR for the child alone, not for this test process.
    const TCommandResult run = RunCommand({"env", "TMPDIR=" + c.tmpdir, Cli, "catalog", db, dir / c.folder});
    // Either archive must be counted as an image, never as a file that is no floppy image.
    EXPECT_NE(run.out.find("0 files that are no floppy images"), std::string::npos) << run.out;
    const nlohmann::json images = Query(db, "SELECT error FROM images");
    EXPECT_EQ(images.size(), 1u) << run.out;
    // Skipping here keeps get<std::string>() from throwing when the row or its error is absent.
    if (images.size() != 1 || !images[0]["error"].is_string()) continue;
    EXPECT_NE(images[0]["error"].get<std::string>().find(c.reason), std::string::npos) << images[0]["error"];
  }
}

TEST(Catalog, TheSameFolderCataloguedTwiceChangesNothing) {
  if (!HaveTools()) GTEST_SKIP() << "sqlite3, mkfs.fat or mtools missing";
  TScratchDir dir;
  FillFolder(dir);
  const std::string db = dir / "cat.db";
  ASSERT_EQ(Catalog({db, dir.Path()}).exitCode, 0);
  const std::string first = Dump(db);
  const TCommandResult again = Catalog({db, dir.Path()});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  // A rerun over unchanged images records none and leaves the dump identical.
  EXPECT_NE(again.out.find("recorded 0 images"), std::string::npos) << again.out;
  EXPECT_EQ(Dump(db), first);
}

TEST(Catalog, AChangedImageHasItsRowsReplacedAndKeepsItsNumber) {
  if (!HaveTools()) GTEST_SKIP() << "sqlite3, mkfs.fat or mtools missing";
  TScratchDir dir;
  FillFolder(dir);
  const std::string db = dir / "cat.db";
  ASSERT_EQ(Catalog({db, dir.Path()}).exitCode, 0);
  // Every file row belonging to an image other than disk1.
  const std::string others = "SELECT * FROM files WHERE image_id <> (SELECT id FROM images WHERE path LIKE '%disk1.img')";
  const nlohmann::json before = Query(db, "SELECT id, files FROM images WHERE path LIKE '%disk1.img'");
  const nlohmann::json othersBefore = Query(db, others);
  testing::WriteFile(dir / "new.txt", {'n', 'e', 'w'});
  // Adding NEW.TXT changes disk1's bytes, so the next run must notice it.
  ASSERT_EQ(RunCommand({"mcopy", "-i", dir / "disk1.img", dir / "new.txt", "::NEW.TXT"}).exitCode, 0);
  ::unlink((dir / "new.txt").c_str());
  const TCommandResult again = Catalog({db, dir.Path()});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(again.out.find("recorded 1 images"), std::string::npos) << again.out;
  const nlohmann::json after = Query(db, "SELECT id, files FROM images WHERE path LIKE '%disk1.img'");
  // The replaced image keeps its id, gains one file, and leaves other images' rows untouched.
  EXPECT_EQ(after[0]["id"], before[0]["id"]);
  EXPECT_EQ(after[0]["files"].get<int>(), before[0]["files"].get<int>() + 1);
  EXPECT_EQ(Query(db, "SELECT count(*) AS n FROM files f JOIN images i ON i.id = f.image_id "
                      "WHERE i.path LIKE '%disk1.img' AND f.long_name = 'NEW.TXT'")[0]["n"],
            1);
  EXPECT_EQ(Query(db, others), othersBefore);
}

TEST(Catalog, AMapMadeBesideAnImageLaterIsReadOnTheNextRun) {
  if (!HaveTools()) GTEST_SKIP() << "sqlite3, mkfs.fat or mtools missing";
  TScratchDir dir;
  MakeMtoolsImage(dir / "disk.img", "DISK");
  const std::string db = dir / "cat.db";
  ASSERT_EQ(Catalog({db, dir.Path()}).exitCode, 0);
  // With no map beside the image, the count is unknown (null), not zero.
  EXPECT_TRUE(Query(db, "SELECT sectors_not_good FROM images")[0]["sectors_not_good"].is_null());
  // A ddrescue-style mapfile: regions of offset, size and status. The 0x200 bytes at 0x4200 are
  // marked "-", one sector not read.
  std::ofstream(dir / "disk.img.map") << "# Mapfile\n0x00000000     +               1\n"
                                         "0x00000000  0x00004200  +\n0x00004200  0x00000200  -\n"
                                         "0x00004400  0x00163C00  +\n";
  const TCommandResult again = Catalog({db, dir.Path()});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(Query(db, "SELECT sectors_not_good FROM images")[0]["sectors_not_good"], 1);
  // Exactly one file's clusters cover that unread sector.
  EXPECT_EQ(Query(db, "SELECT count(*) AS n FROM files WHERE damaged_sectors > 0")[0]["n"], 1);
}

TEST(Catalog, OneAndTwoWorkersGiveTheSameDatabase) {
  if (!HaveTools()) GTEST_SKIP() << "sqlite3, mkfs.fat or mtools missing";
  TScratchDir dir;
  FillFolder(dir);
  // Four more images inside box, with 0 to 3 extra files each.
  for (int i = 0; i < 4; ++i) MakeMtoolsImage(dir / ("box/more" + std::to_string(i) + ".img"), "MORE" + std::to_string(i), i);
  TScratchDir dbs;
  // The databases live in their own scratch folder, so neither run walks the other's database
  // file.
  ASSERT_EQ(Catalog({dbs / "one.db", dir.Path(), "--jobs", "1"}).exitCode, 0);
  ASSERT_EQ(Catalog({dbs / "two.db", dir.Path(), "--jobs", "2"}).exitCode, 0);
  const std::string one = Dump(dbs / "one.db");
  // Shows the walk reached box's newest image, so the comparison covers it.
  EXPECT_NE(one.find("more3.img"), std::string::npos);
  // Equal dumps mean ids and row order do not depend on the number of workers.
  EXPECT_EQ(Dump(dbs / "two.db"), one);
}

TEST(Catalog, FindsTheDisksThatHoldAFileAndTheDamagedOnes) {
  if (!HaveTools()) GTEST_SKIP() << "sqlite3, mkfs.fat or mtools missing";
  TScratchDir dir;
  FillFolder(dir);
  // Sectors 33 and 34 of disk2 could not be read: the first two clusters of mkfs.fat's 1.44 MB
  // layout, README.TXT's and the folder's.
  std::ofstream(dir / "disk2.img.map") << "# Mapfile\n0x00000000     +               1\n"
                                          "0x00000000  0x00004200  +\n0x00004200  0x00000400  -\n"
                                          "0x00004600  0x00163A00  +\n";
  const std::string db = dir / "cat.db";
  ASSERT_EQ(Catalog({db, dir.Path()}).exitCode, 0);

  // The differently cased query still matches both disks, in disk1 then disk2 order.
  const TCommandResult byName = Catalog({db, "--find", "a LETTER of 1994.TXT"});
  ASSERT_EQ(byName.exitCode, 0) << byName.err;
  EXPECT_EQ(byName.out, dir / "disk1.img" + ": Letters to home/A letter of 1994.txt\n" + dir / "disk2.img" +
                            ": Letters to home/A letter of 1994.txt\n");
  // The 8.3 name finds the same two files.
  const TCommandResult byShortName = Catalog({db, "--find", "ALETTE~1.TXT", "--json"});
  ASSERT_EQ(byShortName.exitCode, 0) << byShortName.err;
  EXPECT_EQ(nlohmann::json::parse(byShortName.out).size(), 2u);

  const TCommandResult damaged = Catalog({db, "--damaged", "--json"});
  ASSERT_EQ(damaged.exitCode, 0) << damaged.err;
  const nlohmann::json rows = nlohmann::json::parse(damaged.out);
  ASSERT_EQ(rows.size(), 1u);
  // Only disk2 has a map, so only disk2 is listed as damaged.
  EXPECT_EQ(rows[0]["image"], dir / "disk2.img");
  EXPECT_EQ(rows[0]["sectors_not_good"], 2);

  // Each file's damage is what `list --map` says of it.
  const TCommandResult list = RunCommand({Cli, "list", "--json", "--map", dir / "disk2.img.map", dir / "disk2.img"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  nlohmann::json nodes = nlohmann::json::parse(list.out);
  nodes.erase(nodes.begin());
  const nlohmann::json files = Query(db, "SELECT f.damaged_sectors FROM files f JOIN images i ON i.id = f.image_id "
                                         "WHERE i.path LIKE '%disk2.img' ORDER BY f.id");
  ASSERT_EQ(files.size(), nodes.size());
  int hit = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(files[i]["damaged_sectors"], nodes[i]["damaged"]) << nodes[i]["path"];
    hit += nodes[i]["damaged"].get<int>() > 0 ? 1 : 0;
  }
  // At least one file must be hit, or the per-file comparison proves nothing.
  EXPECT_GT(hit, 0);
  EXPECT_EQ(rows[0]["damaged_files"], hit);
}

// A catalogue that cannot be written: the run says why, and the file is left exactly as it was.
struct TBadDatabase {
  const char* name;
  const char* reason;  // in the error line
  // Builds the unusable file at the given path before the run.
  void (*make)(const std::string& db);
};

// Builds a valid catalogue from a one-image scratch folder, for cases that spoil a real one.
void MakeCatalogue(const std::string& db) {
  TScratchDir images;
  MakeMtoolsImage(images / "a.img", "ONE");
  ASSERT_EQ(Catalog({db, images.Path()}).exitCode, 0);
}

const TBadDatabase BadDatabases[] = {
    {"garbage", "not an SQLite database",
     [](const std::string& db) { testing::WriteFile(db, std::vector<uint8_t>(8192, 'x')); }},
    {"damaged pages", "damaged",
     [](const std::string& db) {
       MakeCatalogue(db);
       std::vector<uint8_t> bytes = testing::ReadFile(db);
       // Every page after the first (the schema's) overwritten with junk.
       for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
       testing::WriteFile(db, bytes);
     }},
    {"another schema version", "schema version 2",
     [](const std::string& db) {
       // A catalogue-shaped meta table claiming schema version 2.
       ASSERT_EQ(RunCommand({"sqlite3", db, "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                                            "INSERT INTO meta VALUES ('schema_version', '2');"})
                     .exitCode,
                 0);
     }},
    {"another program's database", "not a Dravik catalogue",
     [](const std::string& db) { ASSERT_EQ(RunCommand({"sqlite3", db, "CREATE TABLE photos (id INTEGER);"}).exitCode, 0); }},
};

class CatalogBadDatabase : public ::testing::TestWithParam<TBadDatabase> {};

TEST_P(CatalogBadDatabase, IsRefusedAndLeftAsItWas) {
  if (!HaveTools()) GTEST_SKIP() << "sqlite3, mkfs.fat or mtools missing";
  TScratchDir dir;
  MakeMtoolsImage(dir / "disk.img", "DISK");
  const std::string db = dir / "cat.db";
  // The file is read after make, so any later change to it shows.
  GetParam().make(db);
  const std::vector<uint8_t> before = testing::ReadFile(db);
  const TCommandResult run = Catalog({db, dir / "disk.img"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(GetParam().reason), std::string::npos) << run.err;
  // The error must name both the reason and the database path.
  EXPECT_NE(run.err.find(db), std::string::npos) << run.err;
  EXPECT_EQ(testing::ReadFile(db), before);
  // A search on the same file must fail too and still write nothing.
  const TCommandResult find = Catalog({db, "--find", "README.TXT"});
  EXPECT_EQ(find.exitCode, 1);
  EXPECT_EQ(testing::ReadFile(db), before);
}

// gtest allows only letters, digits and underscores in parameter names, so "damaged pages" becomes
// damaged_pages.
INSTANTIATE_TEST_SUITE_P(Cases, CatalogBadDatabase, ::testing::ValuesIn(BadDatabases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST(Catalog, ACatalogueLockedByAnotherProgramIsReportedAndLeftAlone) {
  if (!HaveTools()) GTEST_SKIP() << "sqlite3, mkfs.fat or mtools missing";
  TScratchDir dir;
  MakeMtoolsImage(dir / "disk.img", "DISK");
  const std::string db = dir / "cat.db";
  MakeCatalogue(db);
  const std::string dump = Dump(db);
  // Another sqlite3 holds a write transaction, and says so through a file once it has it.
  const std::string flag = dir / "locked";
  // popen with "w" feeds the commands to sqlite3's standard input.
  FILE* holder = popen(("sqlite3 '" + db + "'").c_str(), "w");
  ASSERT_NE(holder, nullptr);
  // BEGIN IMMEDIATE takes the write lock at once. The insert is never committed, and the touch
  // runs only after sqlite3 has executed both lines.
  std::fprintf(holder, "BEGIN IMMEDIATE;\nINSERT INTO meta VALUES ('other', 'writer');\n.shell touch '%s'\n", flag.c_str());
  // The flush makes sqlite3 receive the commands now, not when the buffer fills or closes.
  std::fflush(holder);
  // Polls up to 3000 times at 10 ms, about 30 seconds.
  for (int i = 0; i < 3000 && access(flag.c_str(), F_OK) != 0; ++i) usleep(10000);
  ASSERT_EQ(access(flag.c_str(), F_OK), 0);
  const TCommandResult run = Catalog({db, dir / "disk.img"});
  // The rollback discards the holder's insert, so the dump can be compared unchanged.
  std::fprintf(holder, "ROLLBACK;\n.quit\n");
  pclose(holder);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("locked by another program"), std::string::npos) << run.err;
  EXPECT_EQ(Dump(db), dump);
}

TEST(Catalog, AReadOnlyCatalogueIsReportedAndLeftAlone) {
  if (!HaveTools()) GTEST_SKIP() << "sqlite3, mkfs.fat or mtools missing";
  TScratchDir dir;
  MakeMtoolsImage(dir / "disk.img", "DISK");
  // Root writes past file modes: the catalogue lies on a file system mounted read-only then.
  testing::TSmallFileSystem fs(dir / "fs", "1m");
  const bool root = geteuid() == 0;
  if (root && !fs.Ready()) GTEST_SKIP() << "cannot mount a small file system";
  const std::string db = root ? dir / "fs/cat.db" : dir / "cat.db";
  MakeCatalogue(db);
  const std::vector<uint8_t> before = testing::ReadFile(db);
  // As root, the mount is made read-only; otherwise file modes alone refuse writes.
  if (root)
    ASSERT_EQ(RunCommand({"mount", "-o", "remount,ro", dir / "fs"}).exitCode, 0);
  else
    ASSERT_EQ(chmod(db.c_str(), 0444), 0);
  const TCommandResult run = Catalog({db, dir / "disk.img"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("read-only"), std::string::npos) << run.err;
  EXPECT_EQ(testing::ReadFile(db), before);
  // Searching needs no writing.
  const TCommandResult find = Catalog({db, "--find", "README.TXT"});
  EXPECT_EQ(find.exitCode, 0) << find.err;
  EXPECT_NE(find.out.find("README.TXT"), std::string::npos);
}

TEST(Catalog, AFullDiskStopsTheRunWithEveryImageRecordedWholeOrNotAtAll) {
  if (!HaveTools()) GTEST_SKIP() << "sqlite3, mkfs.fat or mtools missing";
  TScratchDir dir;
  // Images of many files each, more than the small file system holds the rows of.
  ASSERT_TRUE(testing::MakeFolder(dir / "images"));
  // Eight images of 150 extra files each give more rows than 160 KB can hold.
  for (int disk = 0; disk < 8; ++disk) MakeMtoolsImage(dir / ("images/m" + std::to_string(disk) + ".img"), "M", 150);
  testing::TSmallFileSystem fs(dir / "fs", "160k");
  if (!fs.Ready()) GTEST_SKIP() << "cannot mount a small file system";
  const std::string db = dir / "fs/cat.db";
  const TCommandResult run = Catalog({db, dir / "images", "--jobs", "2"});
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(run.err.find("the disk is full"), std::string::npos) << run.err;
  EXPECT_EQ(Query(db, "PRAGMA integrity_check")[0]["integrity_check"], "ok");
  // Compares each image's expected node count with the file rows it actually has.
  const nlohmann::json images = Query(db, "SELECT i.files + i.folders AS expected, "
                                          "(SELECT count(*) FROM files f WHERE f.image_id = i.id) AS rows FROM images i");
  // Fewer than eight images shows the run really stopped on the full disk.
  EXPECT_LT(images.size(), 8u);
  // Every recorded image has all its rows, so none is half written.
  for (const nlohmann::json& image : images) EXPECT_EQ(image["rows"], image["expected"]);
  // Room again: the same command goes on where it stopped.
  fs.Unmount();
}

TEST(Catalog, FoldersThatFightBackAreWalkedToTheEnd) {
  if (!HaveTools()) GTEST_SKIP() << "sqlite3, mkfs.fat or mtools missing";
  TScratchDir dir;
  const std::string tree = dir / "tree";
  ASSERT_TRUE(testing::MakeFolder(tree));
  MakeMtoolsImage(tree + "/good.img", "GOOD");
  ASSERT_TRUE(testing::MakeFolder(tree + "/sub"));
  ASSERT_TRUE(testing::MakeSymbolicLink("..", tree + "/sub/up"));       // a loop through a folder
  ASSERT_TRUE(testing::MakeSymbolicLink("b", tree + "/a"));             // a loop of links
  ASSERT_TRUE(testing::MakeSymbolicLink("a", tree + "/b"));
  ASSERT_TRUE(testing::MakeSymbolicLink("nowhere", tree + "/dangling"));
  ASSERT_TRUE(testing::MakeFifo(tree + "/pipe.img"));                   // would block a read
  ASSERT_TRUE(testing::MakeSymbolicLink("good.img", tree + "/sub/again.img"));
  const std::string oddName = tree + "/sub/\xff\xfe-odd.img";           // not UTF-8
  testing::WriteFile(oddName, testing::ReadFile(tree + "/good.img"));
  testing::WriteFile(tree + "/empty.img", {});
  const std::string db = dir / "cat.db";
  const std::string missing = dir / "gone.img";
  // empty.img is named explicitly even though the walk also reaches it; the missing path makes the
  // run exit with 1.
  const TCommandResult run = Catalog({db, tree, tree + "/empty.img", missing});
  EXPECT_EQ(run.exitCode, 1) << run.err;  // the path that is not there
  EXPECT_NE(run.err.find("a loop of symbolic links"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("met again"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(missing + ": No such file or directory"), std::string::npos) << run.err;

  // SQLite's hex() prints uppercase digits, matched by the %02X loop below.
  const nlohmann::json images = Query(db, "SELECT path, hex(path_bytes) AS bytes, error, files FROM images ORDER BY id");
  // Only good.img, the odd name and empty.img get rows. The pipe, the links and the loops are
  // skipped.
  ASSERT_EQ(images.size(), 3u) << images.dump();
  EXPECT_EQ(images[0]["path"], tree + "/good.img");  // once, though a link reaches it too
  EXPECT_EQ(images[0]["files"], 2);
  // Non-UTF-8 bytes appear in the text path as \xFF-style escapes, while path_bytes keeps the raw
  // bytes.
  EXPECT_EQ(images[1]["path"], tree + "/sub/\\xFF\\xFE-odd.img");
  std::string hex;
  for (const unsigned char c : oddName) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", c);
    hex += two;
  }
  EXPECT_EQ(images[1]["bytes"], hex);
  EXPECT_TRUE(images[1]["error"].is_null());
  // Named on the command line, an empty file is recorded with the reason it is no image.
  EXPECT_EQ(images[2]["path"], tree + "/empty.img");
  EXPECT_EQ(images[2]["error"], "not a floppy image of a known format");
}

// DescribeImage is called directly on a path that never existed, so no outside tools are needed.
// It still reports Described, with an error and no entries.
TEST(Catalog, AnImageThatVanishesBeforeItIsReadGetsARowThatSaysSo) {
  TScratchDir dir;
  TFloppyImg image;
  TImageRecord record;
  const TImageOutcome outcome = DescribeImage(image, dir / "vanished.img", false, {}, record);
  EXPECT_EQ(outcome, TImageOutcome::Described);
  EXPECT_NE(record.Error.find("vanished before it was read"), std::string::npos) << record.Error;
  EXPECT_TRUE(record.Entries.empty());
}

}  // namespace
}  // namespace dravik
