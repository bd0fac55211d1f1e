// Files and folders of the host read for adding to an image: names, contents, times and DOS
// attributes, read whole up to a limit so that an image change can be checked before it is made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravik {

struct TSourceEntry {
  std::string Name;  // the host's name (UTF-8); for the top entry the last part of the path
  bool IsFolder = false;
  std::vector<uint8_t> Data;  // a file's bytes
  uint32_t WriteStamp = 0;    // DOS date << 16 | time, local time
  uint32_t CreateStamp = 0;   // 0 where the system keeps no creation time
  uint8_t CreateFine = 0;     // 10 ms units of the creation time, 0..199
  uint16_t AccessDate = 0;    // DOS date
  uint8_t Attr = 0;           // read-only, hidden, system, archive (0x20 for a file when unknown)
  std::vector<TSourceEntry> Children;
};

// Reads the file or folder at path with everything below it. Symbolic links are refused (a link
// inside a folder too), as are FIFOs, devices and sockets, files of 2 GiB or more, and a file that
// changes while it is read. byteLimit bounds the contents read in all (the room an image has):
// beyond it the read stops with an error. avoid is a file that must not be read (the image
// itself; empty for none). False with error: one line naming the file and the reason.
bool ReadSource(const std::string& path, uint64_t byteLimit, const std::string& avoid, TSourceEntry& entry,
                std::string& error);

}  // namespace dravik
