// Names as Windows writes them on a FAT volume: the 8.3 short name in code page 936 (GBK) made
// from a long name, with numeric tails and the hashed form, and the long-name run's checksum.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace dravik {

// The 11 name bytes of a directory entry (8 + 3, blank-padded).
using TShortName = std::string;

// The result of naming one entry. Error is empty on success; ShortName is the 11 bytes to store
// (a first byte 0xE5 already as EntryKanjiE5); NeedsLongName is false only when the name fits 8.3
// exactly as given (upper case, GBK). A name that differs from its 8.3 form in the case of its
// letters alone gets long-name entries too: Windows NT marks a wholly lower-case name or
// extension in the entry's reserved byte instead, which DOS, Windows 9x and many devices ignore. LongName is the name for the long-name
// entries, trailing dots and blanks dropped.
struct TNaming {
  std::string Error;
  TShortName ShortName;
  bool NeedsLongName = true;
  std::u16string LongName;
};

// Names a new entry utf8Name (a host file name, UTF-8) in a folder, as Windows would: the long
// name after Windows' rules (trailing dots and blanks dropped; an empty or dot-only result, a
// character FAT forbids in long names, or more than 255 UTF-16 units is an error), then the basis
// name in GBK (ASCII letters upper case, invalid characters as "_", blanks and leading dots
// dropped, the extension after the last dot and the other dots dropped, 8 + 3 bytes without
// splitting a double-byte character), then "~1" to "~4" tails, then the hashed form (the basis's
// first two bytes, four hex digits of a hash of the long name, "~1" and up). taken(shortName)
// tells whether the 11 bytes are already in use in the folder (an entry being replaced should
// not count); an exact 8.3 name that is taken is an error.
TNaming NameEntry(const std::string& utf8Name, const std::function<bool(const TShortName&)>& taken);

// The name an entry named utf8Name is kept under (UTF-8, trailing dots and blanks dropped as
// NameEntry drops them); utf8Name itself when NameEntry refuses it.
std::string KeptName(const std::string& utf8Name);

// The checksum of the short name that each long-name entry of its run carries.
uint8_t LongNameChecksum(const TShortName& shortName);

// Checks a volume label given as UTF-8 and gives its 11 stored GBK bytes (upper case, blank
// padded; leading and trailing blanks dropped, so that a label of blanks gives no bytes: no label);
// an error text names the fault (too long, a forbidden character). Written into a directory entry
// through StoreEntryName, which stores a first byte 0xE5 as EntryKanjiE5.
std::string CheckVolumeLabel(const std::string& utf8Label, std::string& labelBytes);

}  // namespace dravik
