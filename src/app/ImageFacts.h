// What "文件信息" tells of the window's image, kept apart from any toolkit: its digests, the counts
// of its files, folders, deleted entries and damaged files, and the deleted entries themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/DeletedEntries.h"
#include "rescue/SectorState.h"

namespace dravik {

struct TImageFacts {
  std::string Error;  // why nothing could be told (the image cannot be opened); empty otherwise
  uint64_t Bytes = 0;  // of the raw dump
  std::string Md5, Sha1, Sha256;
  uint32_t Files = 0;
  uint32_t Folders = 0;
  uint32_t Deleted = 0;      // deleted entries found
  uint32_t Recoverable = 0;  // of them, with every cluster their size needs still free
  bool DamageKnown = false;  // a sector map was there to tell
  uint32_t DamagedFiles = 0;  // files and folders whose sectors the map does not call good
  // Each deleted entry: its path (UTF-8, "\DOCS\_EPORT.TXT", control characters shown), size, state.
  struct TDeletedLine {
    std::string Path;
    uint32_t Size = 0;
    TRecoverability State = TRecoverability::Overwritten;
  };
  std::vector<TDeletedLine> DeletedLines;
};

// The facts of the raw image at path (a converted image: its raw dump). States is the map of the
// read that made it; empty: the map beside the image, if there is one.
TImageFacts FactsOfImage(const std::string& path, const SectorStates& states);

}  // namespace dravik
