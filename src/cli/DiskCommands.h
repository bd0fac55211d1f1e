// The floppy commands of dravik-cli: read the whole disk into the working folder and report it
// as the window does, and write an image onto the disk, each with progress and a summary.
#pragma once

#include <string>

#include "cli/CliOutput.h"
#include "session/FloppyImg.h"

namespace dravik {

struct TDiskOptions {
  std::string device;  // empty: the device of drive A
  std::string output;  // read: also save the image here
  bool force = false;  // read: replace an existing output
};

int CommandRead(TFloppyImg& image, const TCliOutput& out, const TDiskOptions& options);
int CommandWrite(TFloppyImg& image, const TCliOutput& out, const std::string& path, const TDiskOptions& options);

}  // namespace dravik
