// The 32-byte FAT directory entry, read and written: named offsets of every field, of the 8.3
// entry and of a long-name entry, the 8.3 name and the long-name run.
#include "fat/DirEntry.h"

namespace dravik {

const uint8_t LongNameUnitOffsets[LongNameUnitsPerEntry] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

void StoreEntryName(uint8_t* entry, std::string_view name11) {
  for (size_t i = 0; i < ShortNameBytes; ++i) {
    const auto c = i < name11.size() ? static_cast<uint8_t>(name11[i]) : uint8_t{' '};
    entry[DirEntryField::Name + i] = (i == 0 && c == EntryDeleted) ? EntryKanjiE5 : c;
  }
}

std::string EntryName11(const uint8_t* entry) {
  std::string name(reinterpret_cast<const char*>(entry + DirEntryField::Name), ShortNameBytes);
  if (static_cast<uint8_t>(name[0]) == EntryKanjiE5) name[0] = static_cast<char>(EntryDeleted);
  return name;
}

std::string ShortName(const uint8_t* entry) {
  std::string name;
  for (size_t i = 0; i < 8; ++i) {
    uint8_t c = entry[DirEntryField::Name + i];
    // 0x05 in the first byte stands for 0xE5, the lead byte of many GBK characters.
    if (i == 0 && c == EntryKanjiE5) c = EntryDeleted;
    if (c > 0x20) name += static_cast<char>(c);
  }
  name += '.';
  for (size_t i = 0; i < 3; ++i) {
    uint8_t c = entry[DirEntryField::Extension + i];
    if (c > 0x20) name += static_cast<char>(c);
  }
  if (name.back() == '.') name.pop_back();
  return name;
}

}  // namespace dravik
