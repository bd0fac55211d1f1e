// How a host logs a sector that failed in a whole-disk transfer or in reading a write back, and
// its rule for going on: only over data (CRC) errors, the status words whose high byte is 0x10.
#pragma once

#include <cstdint>
#include <string>

namespace dravik {

// "Error: 扇区" + sector + "  错误代码: " + the status in upper-case hexadecimal + ":" + text (GBK).
std::string SectorErrorLine(uint32_t SectorIndex, uint32_t ErrorCode, const std::string& ErrorInfo);

bool GoesOnAfterSectorError(uint32_t ErrorCode);

// A sector that did not read back as written (GBK): with ErrorCode 0 it was read but differs
// from the image; otherwise it could not be read, and the code and its text follow.
std::string VerifyErrorLine(uint32_t SectorIndex, uint32_t ErrorCode, const std::string& ErrorInfo);

}  // namespace dravik
