// The floppy commands of dravik-cli: read the whole disk into the working folder and report it
// as the window does (or resume an earlier read), and write an image onto the disk and verify it,
// each with progress, a sector map and a summary.
#pragma once

#include <string>

#include "cli/CliOutput.h"
#include "session/FloppyImg.h"

namespace dravik {

struct TDiskOptions {
  std::string device;   // empty: the device of drive A
  std::string output;   // read: also save the image here (with --resume: the image to complete)
  std::string map;      // read: the mapfile, else beside the image
  bool force = false;   // read: replace an existing output and its map
  bool resume = false;  // read: read only the sectors the map does not call good
  int passes = 1;       // read: passes over the sectors not yet good
  bool sameDisk = false;  // read --resume: the drive holds the image's disk, though it cannot be compared
  bool verify = true;   // write: read every sector back and compare
};

int CommandRead(TFloppyImg& image, const TCliOutput& out, const TDiskOptions& options);
int CommandWrite(TFloppyImg& image, const TCliOutput& out, const std::string& path, const TDiskOptions& options);

}  // namespace dravik
