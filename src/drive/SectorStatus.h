// Sector status words: 0 for a whole run transferred; else a controller status in the high byte
// and a DOS error code in the low byte. A high byte of 0x10 is the data (CRC) error class.
#pragma once

#include <cstdint>

namespace dravik {

using TSectorStatus = uint16_t;

constexpr TSectorStatus StatusOk = 0x0000;
constexpr TSectorStatus StatusWriteProtected = 0x0300;
constexpr TSectorStatus StatusDataError = 0x1000;
constexpr TSectorStatus StatusNoResponse = 0x8000;

// Windows error codes of the raw device, and the status each one gives. A CRC error belongs to
// the data-error class like a missing sector, so that a damaged disk reads on.
constexpr uint32_t WinErrorWriteProtect = 19;
constexpr uint32_t WinErrorCrc = 23;
constexpr uint32_t WinErrorSectorNotFound = 27;
TSectorStatus StatusFromWindowsError(uint32_t error);

// The status of a failed transfer on Linux, from its errno.
TSectorStatus StatusFromErrno(int error, bool isRead);

}  // namespace dravik
