// Fuzz target: header-prefixed images. The first input byte chooses the header (text-headed, or
// type-byte with that type); the next four are its counts; the rest is the sector dump. Loaded,
// listed and extracted.
#include <algorithm>
#include <cstring>

#include <vector>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  std::vector<uint8_t> file;
  if (data[0] == 0) {
    file.assign(1280, 0);
    std::memcpy(file.data(), "MSD Image Version 1 ", 20);
    std::copy_n(data + 1, 2, file.begin() + 67);
    std::copy_n(data + 3, 2, file.begin() + 77);
  } else {
    static constexpr size_t HeaderBytes[] = {512, 4608, 7680, 4608, 9216, 512, 512, 512};
    file.assign(HeaderBytes[data[0] % 8], 0);
    file[0] = 'I';
    file[1] = 'M';
    file[10] = static_cast<uint8_t>(data[0] % 8);
  }
  file.insert(file.end(), data + 5, data + size);
  if (data[0] != 0) file.resize((file.size() + 511) / 512 * 512);
  using namespace dravik::fuzz;
  RunSession(MemoryImage(file.data(), file.size()), ExtractionFor(data, size));
  return 0;
}
