// What the fuzz targets share: the input as an image file on disk, and a scratch folder.
#include "FuzzSupport.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace dravik::fuzz {

namespace {
std::string ScratchBase() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/dravik-fuzz-" + std::to_string(getpid());
}
}  // namespace

std::string WriteImage(const std::vector<uint8_t>& bytes) {
  const std::string path = ScratchBase() + ".img";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::vector<uint8_t> AsRawImage(const uint8_t* data, size_t size) {
  constexpr size_t MaxSectors = 2880;
  const size_t sectors = std::clamp<size_t>((size + 511) / 512, 1, MaxSectors);
  std::vector<uint8_t> image(sectors * 512, 0);
  std::copy_n(data, std::min(size, image.size()), image.begin());
  image[11] = 0x00;
  image[12] = 0x02;
  image[19] = static_cast<uint8_t>(sectors);
  image[20] = static_cast<uint8_t>(sectors >> 8);
  return image;
}

std::string FreshFolder() {
  namespace fs = std::filesystem;
  const fs::path folder = ScratchBase() + ".d";
  std::error_code ec;
  // Read-only folders from the last run must open up before they can go.
  if (fs::exists(folder, ec))
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(folder, ec);
  return folder;
}

}  // namespace dravik::fuzz
