// The 8.3 entry of a file or folder being written: name, attributes, the stamps taken from its
// source (creation and access filled in from the write stamp where the source has none), cluster, size.
#pragma once

#include <cstdint>
#include <string>

#include "platform/SourceFiles.h"

namespace dravik {

struct TEntryStamps {
  uint32_t WriteStamp = 0;
  uint32_t CreateStamp = 0;
  uint8_t CreateFine = 0;
  uint16_t AccessDate = 0;
};

// The stamps of a source as an entry keeps them.
TEntryStamps StampsOf(const TSourceEntry& source);

// The stamps of an entry made at writeStamp.
TEntryStamps StampsAt(uint32_t writeStamp);

// Fills the 32 bytes of an 8.3 entry.
void StoreShortEntry(uint8_t* entry, const std::string& name11, uint8_t attr, const TEntryStamps& stamps,
                     uint16_t firstCluster, uint32_t size);

// Sets the stamps, cluster and size of an entry, its name and attributes kept.
void StoreEntryContent(uint8_t* entry, const TEntryStamps& stamps, uint16_t firstCluster, uint32_t size);

}  // namespace dravik
