// A 1.44 MB disk with every cluster in use: folders of long-named files, for measuring.
#include "FullImage.h"

#include <string>

namespace dravik::bench {

fixtures::TFat12Builder FullDisk() {
  fixtures::TFat12Builder disk;
  const uint32_t stamp = fixtures::DosStamp(2005, 7, 12, 9, 5, 0);
  for (int f = 0; f < 40; ++f) {
    fixtures::TEntry folder;
    folder.shortName = "FOLDER" + std::to_string(10 + f) + "   ";
    // Every name its own: a folder holds no two entries of one name, and extraction writes only
    // the first of two.
    const std::string number = std::to_string(f + 1);
    folder.longName = u"Folder number " + std::u16string(number.begin(), number.end()) + u" of the disk";
    folder.writeStamp = stamp;
    const int dir = disk.AddDir(fixtures::TFat12Builder::RootDir, folder, 4);
    for (int i = 0; i < 15; ++i) {
      fixtures::TEntry file;
      file.shortName = "FILE" + std::to_string(100 + i) + " TXT";
      file.longName = u"A file with a long name " + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u".txt";
      file.writeStamp = stamp;
      disk.AddFile(dir, file, std::string(4 * 512 - 7, 'x'));
    }
  }
  return disk;
}

}  // namespace dravik::bench
