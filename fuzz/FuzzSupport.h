// What the fuzz targets share: the input as an image file on disk, and a scratch folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dravik::fuzz {

// Writes bytes to this process's scratch image file and returns its path.
std::string WriteImage(const std::vector<uint8_t>& bytes);

// The input made into a raw image: padded to whole sectors, with 512 bytes per sector and the
// sector count in its boot fields, so that every input reaches the FAT and directory reader.
std::vector<uint8_t> AsRawImage(const uint8_t* data, size_t size);

// A fresh empty folder of this process, for extraction.
std::string FreshFolder();

}  // namespace dravik::fuzz
