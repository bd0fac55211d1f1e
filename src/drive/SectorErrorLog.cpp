// How a host logs a sector that failed in a whole-disk transfer or in reading a write back, and
// its rule for going on: only over data (CRC) errors, the status words whose high byte is 0x10.
#include "drive/SectorErrorLog.h"

#include <cstdio>

namespace dravik {

namespace {
std::string Hex(uint32_t value) {
  char code[16];
  std::snprintf(code, sizeof code, "%X", value);
  return code;
}
}  // namespace

std::string SectorErrorLine(uint32_t SectorIndex, uint32_t ErrorCode, const std::string& ErrorInfo) {
  // "扇区" and "  错误代码: " in GBK.
  return "Error: \xC9\xC8\xC7\xF8" + std::to_string(SectorIndex) + "  \xB4\xED\xCE\xF3\xB4\xFA\xC2\xEB: " +
         Hex(ErrorCode) + ":" + ErrorInfo;
}

std::string VerifyErrorLine(uint32_t SectorIndex, uint32_t ErrorCode, const std::string& ErrorInfo) {
  const std::string head = "Error: \xC9\xC8\xC7\xF8" + std::to_string(SectorIndex) + "  \xD0\xA3\xD1\xE9: ";  // 扇区, 校验:
  if (ErrorCode == 0) return head + "\xB6\xC1\xBB\xD8\xB5\xC4\xCA\xFD\xBE\xDD\xD3\xEB\xBE\xB5\xCF\xF1\xB2\xBB\xCD\xAC";  // 读回的数据与镜像不同
  return head + "\xCE\xDE\xB7\xA8\xB6\xC1\xBB\xD8  \xB4\xED\xCE\xF3\xB4\xFA\xC2\xEB: " + Hex(ErrorCode) + ":" +  // 无法读回  错误代码:
         ErrorInfo;
}

bool GoesOnAfterSectorError(uint32_t ErrorCode) { return (ErrorCode >> 8) == 0x10; }

}  // namespace dravik
