// The register block of the Windows 95/98 drive mechanism: seven 32-bit slots handed to the
// VWIN32 device for the DOS absolute disk read and write services, and the status they return.
#pragma once

#include <cstdint>

#include "drive/SectorStatus.h"

namespace dravik {

struct TRegisterBlock {
  uint32_t EBX;  // address of the buffer
  uint32_t EDX;  // first logical sector
  uint32_t ECX;  // number of sectors
  uint32_t EAX;  // drive number in, status out
  uint32_t EDI;
  uint32_t ESI;
  uint32_t Flags;
};
static_assert(sizeof(TRegisterBlock) == 28, "the VWIN32 register block is 28 bytes");

constexpr uint32_t Vwin32AbsoluteRead = 2;   // control code: DOS absolute disk read
constexpr uint32_t Vwin32AbsoluteWrite = 3;  // control code: DOS absolute disk write

// The block for a run; the drive letter may be of either case (A gives drive number 0).
TRegisterBlock PackRegisterBlock(uint32_t BufferAddress, uint32_t FirstSector, uint32_t Count, char Drive);

// The status the service left: AH (controller status) high, AL (DOS error) low.
TSectorStatus StatusFromRegisterBlock(const TRegisterBlock& Block);

}  // namespace dravik
