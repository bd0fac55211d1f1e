// The 8.3 entry of a file or folder being written: name, attributes, the stamps taken from its
// source (creation and access filled in from the write stamp where the source has none), cluster, size.
#include "author/ShortEntry.h"

#include <cstring>

#include "fat/DirEntry.h"

namespace dravik {

TEntryStamps StampsOf(const TSourceEntry& source) {
  TEntryStamps stamps = StampsAt(source.WriteStamp);
  if (source.CreateStamp != 0) {
    stamps.CreateStamp = source.CreateStamp;
    stamps.CreateFine = source.CreateFine;
  }
  if (source.AccessDate != 0) stamps.AccessDate = source.AccessDate;
  return stamps;
}

TEntryStamps StampsAt(uint32_t writeStamp) {
  return {writeStamp, writeStamp, 0, static_cast<uint16_t>(writeStamp >> 16)};
}

void StoreShortEntry(uint8_t* entry, const std::string& name11, uint8_t attr, const TEntryStamps& stamps,
                     uint16_t firstCluster, uint32_t size) {
  std::memset(entry, 0, DirEntrySize);
  StoreEntryName(entry, name11);
  entry[DirEntryField::Attr] = attr;
  StoreEntryContent(entry, stamps, firstCluster, size);
}

void StoreEntryContent(uint8_t* entry, const TEntryStamps& stamps, uint16_t firstCluster, uint32_t size) {
  entry[DirEntryField::CreateFine] = stamps.CreateFine;
  // Each stamp is time then date, the two 16-bit fields side by side.
  StoreLe32(entry + DirEntryField::CreateTime, stamps.CreateStamp);
  StoreLe16(entry + DirEntryField::AccessDate, stamps.AccessDate);
  StoreLe32(entry + DirEntryField::WriteTime, stamps.WriteStamp);
  StoreLe16(entry + DirEntryField::FirstCluster, firstCluster);
  StoreLe32(entry + DirEntryField::FileSize, size);
}

}  // namespace dravik
