// A catalogue run: the images found under the paths given are described by worker threads, each
// with a session and working folder of its own, and recorded by one writer in the order found.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "catalog/CatalogDb.h"

namespace dravik {

struct TCatalogRun {
  std::vector<std::string> Roots;  // image files and folders
  unsigned Jobs = 1;               // worker threads
  // Told after each file looked at: how many of how many.
  std::function<void(size_t done, size_t total)> Progress;
  // A file or folder passed over, or an image recorded with an error: one line each.
  std::function<void(const std::string& what, const std::string& why)> Warn;
};

struct TCatalogSummary {
  size_t Recorded = 0;    // images whose rows were written (with or without an error)
  size_t Failed = 0;      // of those, the images recorded with an error
  size_t Unchanged = 0;   // recorded before and not changed since
  size_t NotImages = 0;   // files found that are no floppy images
  bool AllFound = true;   // every path given was there and readable
  std::string Error;      // why the run stopped: the catalogue could not be written
};

// Runs the catalogue into db. False when the catalogue could not be written (summary.Error says
// why; the images recorded before stay whole) or no working folder could be made.
bool RunCatalog(TCatalogDb& db, const TCatalogRun& run, TCatalogSummary& summary);

}  // namespace dravik
