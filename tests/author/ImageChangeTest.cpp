// Image files changed all or nothing: what LoadImageForChange refuses (links, other formats,
// damage, a map with bad sectors), the mode kept by CommitImageChange, and new images made safely.
#include <gtest/gtest.h>

#include <filesystem>

#include "author/AuthorTestSupport.h"
#include "author/ImageChange.h"
#include "author/VolumeEdit.h"
#include "fat/FatChain.h"
#include "fixtures/ImageWriters.h"
#include "rescue/Mapfile.h"

namespace dravik {
namespace {

namespace fs = std::filesystem;
using testing::FileSource;
using testing::TScratchDir;

// Builds a fixture directory entry. shortName takes the 11-byte padded form, as in "ONE     TXT",
// and firstCluster 0 means no cluster.
fixtures::TEntry Entry(const std::string& shortName, uint32_t size, uint16_t firstCluster = 0, uint8_t attr = 0x20) {
  fixtures::TEntry entry;
  entry.shortName = shortName;
  entry.size = size;
  entry.firstCluster = firstCluster;
  entry.attr = attr;
  return entry;
}

std::vector<uint8_t> BlankBytes(uint16_t sizeKb) { return testing::BlankVolume(sizeKb).Bytes; }

// Names in the folder besides the given ones: a change must leave no file behind.
std::vector<std::string> OtherNames(const TScratchDir& dir, const std::vector<std::string>& known) {
  // Only the top level of the folder is listed, which is where a change could leave a temporary
  // file beside the image.
  std::vector<std::string> others;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
  }
  return others;
}

// For each of two modes, a change loaded, made and committed must land in the same file. The
// file's bytes must equal the volume, its mode must be unchanged, the loader must see the new
// 5-byte file, and no other file may be left in the folder.
TEST(ImageChangeTest, ChangeIsWrittenInPlaceWithTheModeKept) {
  using fs::perms;
  for (const perms wanted : {perms::owner_read | perms::owner_write | perms::group_read,
                             perms::owner_read | perms::owner_write}) {
    TScratchDir dir;
    const std::string path = dir / "disk.img";
    ASSERT_EQ(CreateImageFile(path, BlankBytes(1440), false), "");
    fs::permissions(path, wanted);
    // The mode is read back after setting it, so the check after the commit compares against what
    // the file really has.
    const fs::perms mode = fs::status(path).permissions();
    TVolume volume;
    TFileId loaded;
    ASSERT_EQ(LoadImageForChange(path, false, volume, loaded), "");
    ASSERT_EQ(AddSource(volume, "", FileSource("hello.txt", "hello"), false), "");
    ASSERT_EQ(CommitImageChange(path, volume, loaded), "");
    EXPECT_TRUE(testing::ReadFile(path) == volume.Bytes);
    EXPECT_EQ(fs::status(path).permissions(), mode);
    EXPECT_EQ(testing::LoadedTree(path).at("hello.txt").size, 5);
    EXPECT_TRUE(OtherNames(dir, {"disk.img"}).empty());
  }
}

// After loading, the image is renamed away and a different file is written at its path. The commit
// must refuse, leave the new file as it is, and keep the renamed original as a blank 1440 KB
// image.
TEST(ImageChangeTest, AFilePutInTheImagesPlaceMeanwhileIsNotReplaced) {
  TScratchDir dir;
  const std::string path = dir / "disk.img";
  ASSERT_EQ(CreateImageFile(path, BlankBytes(1440), false), "");
  TVolume volume;
  TFileId loaded;
  ASSERT_EQ(LoadImageForChange(path, false, volume, loaded), "");
  ASSERT_EQ(AddSource(volume, "", FileSource("hello.txt", "hello"), false), "");
  fs::rename(path, dir / "moved.img");
  const std::vector<uint8_t> other = BlankBytes(720);
  testing::WriteFile(path, other);
  EXPECT_EQ(CommitImageChange(path, volume, loaded),
            path + ": was replaced by another file while it was changed; the change is not made");
  EXPECT_TRUE(testing::ReadFile(path) == other);
  EXPECT_TRUE(testing::ReadFile(dir / "moved.img") == BlankBytes(1440));
  EXPECT_TRUE(OtherNames(dir, {"disk.img", "moved.img"}).empty());
}

// Another program that writes over the image in place (cp onto it) while a change is made keeps
// what it wrote: the change is not put over it.
TEST(ImageChangeTest, AnImageRewrittenInPlaceMeanwhileIsNotReplaced) {
  TScratchDir dir;
  const std::string path = dir / "disk.img";
  ASSERT_EQ(CreateImageFile(path, BlankBytes(1440), false), "");
  TVolume volume;
  TFileId loaded;
  ASSERT_EQ(LoadImageForChange(path, false, volume, loaded), "");
  ASSERT_EQ(AddSource(volume, "", FileSource("hello.txt", "hello"), false), "");
  const std::vector<uint8_t> other = BlankBytes(720);
  testing::WriteFile(path, other);
  // The identity still matches here, so the refusal below cannot come from the identity check
  // alone. Its message differs from the replaced case.
  ASSERT_TRUE(FileIdOf(path).Matches(loaded)) << "written in place, not replaced";
  EXPECT_EQ(CommitImageChange(path, volume, loaded),
            path + ": was written by another program while it was changed; the change is not made");
  EXPECT_TRUE(testing::ReadFile(path) == other);
  EXPECT_TRUE(OtherNames(dir, {"disk.img"}).empty());
}

// A forced create over an existing image replaces its bytes but keeps the mode it had. Once the
// write bits are cleared, even force is refused, and the content written before stays.
TEST(ImageChangeTest, ForcedNewImageKeepsTheModeAndSparesAWriteProtectedOne) {
  using fs::perms;
  TScratchDir dir;
  const std::string path = dir / "new.img";
  const std::vector<uint8_t> old = BlankBytes(720);
  ASSERT_EQ(CreateImageFile(path, old, false), "");
  fs::permissions(path, perms::owner_read | perms::owner_write | perms::group_read);
  const perms mode = fs::status(path).permissions();
  const std::vector<uint8_t> fresh = BlankBytes(1440);
  ASSERT_EQ(CreateImageFile(path, fresh, true), "");
  EXPECT_TRUE(testing::ReadFile(path) == fresh);
  EXPECT_EQ(fs::status(path).permissions(), mode);

  fs::permissions(path, perms::owner_read | perms::group_read | perms::others_read);
  EXPECT_EQ(CreateImageFile(path, old, true), path + ": is read-only (its write permission is off)");
  EXPECT_TRUE(testing::ReadFile(path) == fresh);
  EXPECT_TRUE(OtherNames(dir, {"new.img"}).empty());
}

// Every file here is refused even with force true, so force does not extend to missing files,
// non-files, links, other formats or wrong sizes. The image file named in link.img ends unchanged.
TEST(ImageChangeTest, ImagesThatCannotBeChangedAreRefusedWithTheReason) {
  TScratchDir dir;
  const std::vector<uint8_t> raw = BlankBytes(1440);
  const std::string image = dir / "disk.img";
  testing::WriteFile(image, raw);
  testing::WriteFile(dir / "track.img", fixtures::WriteTrackImage(raw, 18, 79));
  testing::WriteFile(dir / "headed.img", fixtures::WriteTextHeadedImage(raw, 80, 18, 2));
  testing::WriteFile(dir / "typed.img", fixtures::WriteTypeByteImage(raw, 4));
  testing::WriteFile(dir / "big.img", std::vector<uint8_t>(3 * 1024 * 1024, 0));
  testing::WriteFile(dir / "text.img", {'h', 'i'});
  testing::MakeFolder(dir / "folder.img");
  const bool link = testing::MakeSymbolicLink(image, dir / "link.img");
  const bool fifo = testing::MakeFifo(dir / "fifo.img");
  // typed.img gets a second name, so the file has two links. The case below opens it by the second
  // name.
  const bool hardLink = testing::MakeHardLink(dir / "typed.img", dir / "second-name.img");
  struct TCase {
    std::string name;
    const char* reason;
    // ready is false when the system could not make that link or fifo, and such a case is skipped.
    bool ready = true;
  };
  const std::vector<TCase> cases = {
      {"missing.img", "no such file"},
      {"folder.img", "is a folder"},
      {"link.img", "symbolic link", link},
      {"fifo.img", "not a regular file", fifo},
      {"second-name.img", "not a file of yours alone", hardLink},
      {"track.img", "save it as a raw image first (dravik-cli save IMAGE OUT)"},
      {"headed.img", "save it as a raw image first"},
      {"big.img", "larger than any floppy"},
      {"text.img", "not a raw floppy image"},
  };
  for (const TCase& c : cases) {
    if (!c.ready) continue;
    SCOPED_TRACE(c.name);
    TVolume volume;
    TFileId loaded;
    const std::string error = LoadImageForChange(dir / c.name, true, volume, loaded);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // A match of rfind at position 0 means the error begins with the file's path.
    EXPECT_EQ(error.rfind(dir / c.name, 0), 0u) << error;  // the file named first
  }
  EXPECT_TRUE(testing::ReadFile(image) == raw);
}

// A damaged volume: the reason in one line; force takes it all the same.
TEST(ImageChangeTest, DamagedVolumesAreRefusedUnlessForced) {
  struct TCase {
    const char* name;
    std::function<void(fixtures::TFat12Builder&)> damage;
    const char* reason;
  };
  // Each case damages a volume built in memory. FindVolumeDamage must give one line containing the
  // reason. Loading without force must report "damaged: " followed by that same line, and with
  // force the load succeeds.
  const std::vector<TCase> cases = {
      {"cross-linked",
       [](fixtures::TFat12Builder& b) {
         const uint16_t first = b.AddFile(0, Entry("ONE     TXT", 600), std::string(600, '1'));
         b.AddEntry(0, Entry("TWO     TXT", 10, first));
       },
       "cross-linked"},
      {"looping",
       [](fixtures::TFat12Builder& b) {
         const uint16_t first = b.AddFile(0, Entry("ONE     TXT", 1500), std::string(1500, '1'));
         // The FAT entry of cluster first+2 is pointed back at first, so the 1500-byte file's
         // chain runs around again.
         b.SetFat(static_cast<uint16_t>(first + 2), first);
       },
       "loops"},
      {"leaving the volume",
       [](fixtures::TFat12Builder& b) {
         const uint16_t first = b.AddFile(0, Entry("ONE     TXT", 600), std::string(600, '1'));
         // The next cluster is set to 0xF00, past the volume's clusters and yet not a FAT12 end
         // mark.
         b.SetFat(first, 0xF00);
       },
       "outside the volume"},
      {"into a free cluster",
       [](fixtures::TFat12Builder& b) {
         const uint16_t first = b.AddFile(0, Entry("ONE     TXT", 600), std::string(600, '1'));
         // The chain is pointed at cluster 100, which nothing in this builder allocated.
         b.SetFat(first, 100);
       },
       "free cluster"},
      {"entry on a free cluster", [](fixtures::TFat12Builder& b) { b.AddEntry(0, Entry("ONE     TXT", 10, 50)); },
       "is free"},
      {"folder that is no folder",
       [](fixtures::TFat12Builder& b) {
         const uint16_t first = b.AddFile(0, Entry("DATA    BIN", 10), "0123456789");
         // The folder entry shares the file's first cluster. It is reported as cross-linked, not
         // as a malformed folder.
         b.AddEntry(0, Entry("DIR        ", 0, first, 0x10));
       },
       "cross-linked"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::TFat12Builder builder;
    c.damage(builder);
    TVolume volume;
    ASSERT_EQ(OpenVolume(builder.Build(), volume), "");
    const std::string damage = FindVolumeDamage(volume);
    EXPECT_NE(damage.find(c.reason), std::string::npos) << damage;
    EXPECT_EQ(damage.find('\n'), std::string::npos);
    TScratchDir dir;
    const std::string path = testing::SaveVolume(volume, dir);
    TVolume loaded;
    TFileId file;
    EXPECT_NE(LoadImageForChange(path, false, loaded, file).find("damaged: " + damage), std::string::npos);
    EXPECT_EQ(LoadImageForChange(path, true, loaded, file), "");
  }
  // FAT copies that differ.
  TVolume volume = testing::BlankVolume(1440);
  // Byte 30 of the second FAT copy is changed (one FAT length past FatOffset), so only the copies
  // disagree.
  volume.Bytes[volume.FatOffset + volume.Boot.SectorsPerFat * SectorBytes + 30] = 0x12;
  EXPECT_NE(FindVolumeDamage(volume).find("FAT copies differ"), std::string::npos);
  // A sound volume with files and folders has none.
  TVolume sound = testing::BlankVolume(720);
  ASSERT_EQ(AddSource(sound, "", testing::FolderSource("A", {FileSource("b.txt", std::string(5000, 'b'))}), false), "");
  EXPECT_EQ(FindVolumeDamage(sound), "");
}

TEST(ImageChangeTest, MapWithSectorsNotReadGoodRefusesTheChangeUnlessForced) {
  TScratchDir dir;
  const std::string path = dir / "read.img";
  testing::WriteFile(path, BlankBytes(720));
  // A 720 KB image has 720 × 1024 / 512 = 1440 sectors, so the map covers every sector.
  SectorStates states(1440, SectorState::Good);
  std::string error;
  ASSERT_TRUE(WriteMapfile(MapPathFor(path), states, error)) << error;
  TVolume volume;
  TFileId loaded;
  EXPECT_EQ(LoadImageForChange(path, false, volume, loaded), "");
  // One Bad and one NotTried sector are both counted as not read good. The message gives the count
  // 2 and the lowest sector, 700.
  states[700] = SectorState::Bad;
  states[701] = SectorState::NotTried;
  ASSERT_TRUE(WriteMapfile(MapPathFor(path), states, error)) << error;
  const std::string refused = LoadImageForChange(path, false, volume, loaded);
  EXPECT_NE(refused.find("2 sectors not read good (the first: sector 700)"), std::string::npos) << refused;
  EXPECT_EQ(LoadImageForChange(path, true, volume, loaded), "");
}

// Without force, an existing file is never replaced. With force it is replaced, but a symbolic
// link is still refused and its target keeps its four bytes.
TEST(ImageChangeTest, NewImagesNeverGoThroughLinksNorReplaceWithoutForce) {
  TScratchDir dir;
  const std::string path = dir / "new.img";
  const std::vector<uint8_t> blank = BlankBytes(720);
  ASSERT_EQ(CreateImageFile(path, blank, false), "");
  EXPECT_TRUE(testing::ReadFile(path) == blank);
  const std::vector<uint8_t> other = BlankBytes(1440);
  EXPECT_NE(CreateImageFile(path, other, false).find("already exists"), std::string::npos);
  EXPECT_TRUE(testing::ReadFile(path) == blank);
  EXPECT_EQ(CreateImageFile(path, other, true), "");
  EXPECT_TRUE(testing::ReadFile(path) == other);

  const std::string target = dir / "target.txt";
  testing::WriteFile(target, {'k', 'e', 'e', 'p'});
  if (testing::MakeSymbolicLink(target, dir / "link.img")) {
    EXPECT_NE(CreateImageFile(dir / "link.img", blank, true).find("symbolic link"), std::string::npos);
    EXPECT_TRUE(testing::ReadFile(target) == std::vector<uint8_t>({'k', 'e', 'e', 'p'}));
  }
  EXPECT_TRUE(OtherNames(dir, {"new.img", "target.txt", "link.img"}).empty());
}

// A commit after the image was removed fails with "no such file" and does not create the file
// again, so the folder ends empty.
TEST(ImageChangeTest, AnImageThatVanishedIsNotMadeAgain) {
  TScratchDir dir;
  const std::string path = dir / "gone.img";
  ASSERT_EQ(CreateImageFile(path, BlankBytes(720), false), "");
  TVolume volume;
  TFileId loaded;
  ASSERT_EQ(LoadImageForChange(path, false, volume, loaded), "");
  ASSERT_TRUE(testing::RemoveFile(path));
  EXPECT_NE(CommitImageChange(path, volume, loaded).find("no such file"), std::string::npos);
  EXPECT_TRUE(OtherNames(dir, {}).empty());
}

}  // namespace
}  // namespace dravik
