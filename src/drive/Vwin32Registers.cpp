// The register block of the Windows 95/98 drive mechanism: seven 32-bit slots handed to the
// VWIN32 device for the DOS absolute disk read and write services, and the status they return.
#include "drive/Vwin32Registers.h"

namespace dravik {

TRegisterBlock PackRegisterBlock(uint32_t BufferAddress, uint32_t FirstSector, uint32_t Count, char Drive) {
  const char upper = (Drive >= 'a' && Drive <= 'z') ? static_cast<char>(Drive - 'a' + 'A') : Drive;
  TRegisterBlock block{};
  block.EBX = BufferAddress;
  block.EDX = FirstSector;
  block.ECX = Count;
  block.EAX = static_cast<uint32_t>(static_cast<unsigned char>(upper)) - 65u;
  return block;
}

TSectorStatus StatusFromRegisterBlock(const TRegisterBlock& Block) { return static_cast<TSectorStatus>(Block.EAX); }

}  // namespace dravik
