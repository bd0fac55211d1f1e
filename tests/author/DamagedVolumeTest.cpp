// Changes forced onto damaged volumes: bytes of the FATs and folders overwritten at random, then
// every change tried. None may crash, hang or reach outside the volume (the sanitizer build checks).
#include <gtest/gtest.h>

#include <random>

#include "author/AuthorTestSupport.h"
#include "author/VolumeEdit.h"

namespace dravik {
namespace {

using testing::FileSource;
using testing::FolderSource;

TEST(DamagedVolumeTest, EveryChangeOnRandomDamageEndsWithinTheVolume) {
  TVolume sound = testing::BlankVolume(720);
  std::vector<TSourceEntry> files;
  for (int i = 0; i < 30; ++i) files.push_back(FileSource("file number " + std::to_string(i), std::string(700, 'f')));
  ASSERT_EQ(AddSource(sound, "", FolderSource("Top", {FolderSource("Inner", std::move(files))}), false), "");
  ASSERT_EQ(AddSource(sound, "", FileSource("ROOT.TXT", std::string(3000, 'r')), false), "");
  const uint32_t metadataEnd = sound.DataOffset + 8 * sound.ClusterBytes;  // FATs, root, the first folders

  std::mt19937 random(7);
  size_t refused = 0;
  for (int round = 0; round < 300; ++round) {
    TVolume volume = sound;
    for (int k = 0; k < 12; ++k) {
      const uint32_t at = std::uniform_int_distribution<uint32_t>(SectorBytes, metadataEnd - 1)(random);
      volume.Bytes[at] = static_cast<uint8_t>(random());
    }
    if (!FindVolumeDamage(volume).empty()) ++refused;
    const size_t before = volume.Bytes.size();
    AddSource(volume, "Top\\Inner", FileSource("added", std::string(2500, 'a')), true);
    AddSource(volume, "", FolderSource("Top", {FolderSource("Inner", {FileSource("file number 3", "x")})}), true);
    MakeFolder(volume, "Top\\Made", 0);
    MoveEntry(volume, "Top\\Inner\\file number 5", "\\");
    MoveEntry(volume, "Top\\Inner", "ROOT.TXT");
    MoveEntry(volume, "Top", "Top\\Inner");
    ChangeAttributes(volume, "Top\\Inner\\file number 7", AttrHidden, 0);
    SetVolumeLabel(volume, "DAMAGED");
    DeleteEntry(volume, "Top", true);
    DeleteEntry(volume, "ROOT.TXT", false);
    FindVolumeDamage(volume);
    EXPECT_EQ(volume.Bytes.size(), before);
  }
  EXPECT_GT(refused, 100u);  // the damage is seen, not only survived
}

}  // namespace
}  // namespace dravik
