// How a host logs a sector that failed in a whole-disk transfer, and its rule for going on:
// only over data (CRC) errors, the status words whose high byte is 0x10.
#include "drive/SectorErrorLog.h"

#include <cstdio>

namespace dravik {

std::string SectorErrorLine(uint32_t SectorIndex, uint32_t ErrorCode, const std::string& ErrorInfo) {
  char code[16];
  std::snprintf(code, sizeof code, "%X", ErrorCode);
  // "扇区" and "  错误代码: " in GBK.
  return "Error: \xC9\xC8\xC7\xF8" + std::to_string(SectorIndex) + "  \xB4\xED\xCE\xF3\xB4\xFA\xC2\xEB: " + code + ":" +
         ErrorInfo;
}

bool GoesOnAfterSectorError(uint32_t ErrorCode) { return (ErrorCode >> 8) == 0x10; }

}  // namespace dravik
