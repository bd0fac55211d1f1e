// The file name that an image name is extracted under, one set of rules for each system the
// program runs on, and the names that extraction must pass over because they would reach outside
// their folder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dravik {

// The longest file name that extraction writes on Linux, in bytes of UTF-8 (what its file systems
// take), and on Windows, in UTF-16 units (what NTFS, FAT32 and exFAT take).
constexpr size_t MaxFileNameBytes = 255;
constexpr size_t MaxFileNameUnits = 255;

// The UTF-16 units that a UTF-8 text takes: two for a character of four bytes, one for any other.
size_t Utf16Units(std::string_view utf8);

// False for an empty name, a dot name ("." or "..") and a name holding "\" or "/" as a character
// of its own (a 0x5C that is the second byte of a GBK character is not a "\").
bool IsExtractableName(std::string_view gbkName);

// The name as UTF-8, one Linux name for each distinct image name: a byte that does not decode as
// GBK becomes "%XX", and "%", "/" and NUL themselves become "%25", "%2F" and "%00", so that no
// two names meet; "." and ".." become "%2E" and "%2E%2E". A result longer than MaxFileNameBytes
// is cut at a character boundary and ended by "~" and 16 hex digits of a hash of the whole name,
// then the extension it had.
std::string LinuxFileName(std::string_view gbkName);

// The same for Windows, which takes some names for something else: besides "%" each character
// it refuses or gives a meaning becomes "%XX" too - < > : " | ? * \ / and control codes (":"
// would open an alternate stream), trailing dots and spaces (Windows drops them), and the last
// letter of a device name such as CON, NUL, COM1 or LPT1, with or without an extension
// ("CON.TXT" gives "CO%4E.TXT"). Distinct image names give distinct names; Windows compares
// names without regard to case, which extraction meets by never replacing what it wrote itself.
// A name longer than MaxFileNameUnits is shortened as above.
std::string WindowsFileName(std::string_view gbkName);

// The name on the system this program runs on.
std::string HostFileName(std::string_view gbkName);

}  // namespace dravik
