// TransferSectors: one run of sectors between a buffer and the drive, through the back-end.
#include "session/FloppyImg.h"

namespace dravik {

TSectorStatus TFloppyImg::TransferSectors(TDriveBackend& Device, char Drive, uint32_t FirstSector, uint16_t Count,
                                          uint8_t* Buffer, bool IsRead) const {
  return Device.Transfer(Drive, FirstSector, Count, Buffer, IsRead);
}

}  // namespace dravik
