// Writes a folder of generated 1.44 MB floppy images for the catalogue's benchmark: a few hundred
// files each, every tenth with a map of bad sectors beside it, some as track and header images.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include "fixtures/Fat12Builder.h"
#include "fixtures/ImageWriters.h"

namespace {

using dravik::fixtures::TEntry;
using dravik::fixtures::TFat12Builder;

constexpr int FilesPerDisk = 300;
constexpr int FoldersPerDisk = 6;

// A disk of its own content: the bytes of every file depend on the disk's number.
std::vector<uint8_t> MakeDisk(int disk) {
  TFat12Builder builder;
  std::vector<int> folders{TFat12Builder::RootDir};
  for (int f = 0; f < FoldersPerDisk; ++f) {
    TEntry entry;
    char name[12];
    std::snprintf(name, sizeof name, "DIR%05d   ", f);
    entry.shortName = name;
    entry.attr = 0x10;
    entry.longName = u"Folder " + std::u16string(1, static_cast<char16_t>(u'A' + f));
    folders.push_back(builder.AddDir(TFat12Builder::RootDir, entry, 16));
  }
  uint32_t seed = static_cast<uint32_t>(disk) * 2654435761u + 1;
  for (int i = 0; i < FilesPerDisk; ++i) {
    TEntry entry;
    char name[12];
    std::snprintf(name, sizeof name, "F%07dTXT", i);
    entry.shortName = name;
    entry.longName = u"A document of the box, number " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u".txt";
    entry.writeStamp = dravik::fixtures::DosStamp(1995, 1 + i % 12, 1 + i % 28, 10, i % 60, 0);
    std::string content(1500 + (i * 37) % 2500, '\0');
    for (char& c : content) {
      seed = seed * 1103515245u + 12345u;
      c = static_cast<char>('a' + (seed >> 16) % 26);
    }
    entry.size = static_cast<uint32_t>(content.size());
    builder.AddFile(folders[static_cast<size_t>(i % folders.size())], entry, content);
  }
  return builder.Build();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_catalog_images FOLDER COUNT\n");
    return 2;
  }
  try {
    const std::string folder = argv[1];
    const int count = std::atoi(argv[2]);
    for (int disk = 0; disk < count; ++disk) {
      const std::vector<uint8_t> raw = MakeDisk(disk);
      std::vector<uint8_t> bytes = raw;
      if (disk % 10 == 7) bytes = dravik::fixtures::WriteTrackImage(raw, 18, 79);
      if (disk % 10 == 8) bytes = dravik::fixtures::WriteTextHeadedImage(raw, 80, 18, 2);
      char name[32];
      std::snprintf(name, sizeof name, "/disk%05d.img", disk);
      std::ofstream(folder + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
      // A disk read with a few sectors that stayed bad, in its files' clusters.
      if (disk % 10 == 3)
        std::ofstream(folder + name + ".map") << "# Mapfile\n0x00000000     +               1\n"
                                                 "0x00000000  0x00008000  +\n0x00008000  0x00000800  -\n"
                                                 "0x00008800  0x0015F800  +\n";
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_catalog_images: %s\n", e.what());
    return 1;
  }
  return 0;
}
