// What the catalogue records of one image file: it is loaded into a session of its own, its raw
// dump digested, its map read, and every file and folder on it described.
#pragma once

#include <string>

#include "catalog/CatalogDb.h"
#include "catalog/CatalogRecord.h"
#include "session/FloppyImg.h"

namespace dravik {

enum class TImageOutcome : uint8_t {
  Described,  // record holds the image's rows, or the error that kept it from being read
  Unchanged,  // recorded before with the same size, last write and digest: nothing to do
  NotImage,   // of no format the session opens, with no map beside it: not a floppy image
};

// Describes the image at path with image (whose working folder is its own). known holds what was
// recorded before; a file named on the command line (named) is recorded even when it is no image.
// A file that changes or vanishes while it is read gets an error row, never a mixture.
TImageOutcome DescribeImage(TFloppyImg& image, const std::string& path, bool named, const TKnownImages& known,
                            TImageRecord& record);

}  // namespace dravik
