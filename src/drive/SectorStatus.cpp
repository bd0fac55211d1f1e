// Sector status words: 0 for a whole run transferred; else a controller status in the high byte
// and a DOS error code in the low byte. A high byte of 0x10 is the data (CRC) error class.
#include "drive/SectorStatus.h"

#include <cerrno>

namespace dravik {

TSectorStatus StatusFromWindowsError(uint32_t error) {
  switch (error) {
    case WinErrorWriteProtect: return StatusWriteProtected;
    case WinErrorSectorNotFound:
    case WinErrorCrc: return StatusDataError;
    default: return StatusNoResponse;
  }
}

TSectorStatus StatusFromErrno(int error, bool isRead) {
  switch (error) {
    case EROFS: return StatusWriteProtected;
    case EPERM:
    case EACCES: return isRead ? StatusNoResponse : StatusWriteProtected;
    case EIO:
    case EILSEQ:
    case EBADMSG:
    case ENODATA: return StatusDataError;
    default: return StatusNoResponse;
  }
}

}  // namespace dravik
