// The Linux file name that an image name is extracted under, and the names that extraction must
// pass over because they would reach outside their folder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dravik {

// The longest file name, in bytes, that Linux file systems take.
constexpr size_t MaxFileNameBytes = 255;

// False for an empty name, a dot name ("." or "..") and a name holding "\" or "/" as a character
// of its own (a 0x5C that is the second byte of a GBK character is not a "\").
bool IsExtractableName(std::string_view gbkName);

// The name as UTF-8, one Linux name for each distinct image name: a byte that does not decode as
// GBK becomes "%XX", and "%", "/" and NUL themselves become "%25", "%2F" and "%00", so that no
// two names meet; "." and ".." become "%2E" and "%2E%2E". A result longer than MaxFileNameBytes
// is cut at a character boundary and ended by "~" and 16 hex digits of a hash of the whole name,
// then the extension it had.
std::string LinuxFileName(std::string_view gbkName);

}  // namespace dravik
