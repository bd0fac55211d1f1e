// The boot parameters of a 1.44 MB 3.5-inch disk, which the disk reader puts into a boot sector
// it cannot read.
#include "session/BootParams.h"

namespace dravik {

const TBootParams DefaultBootParams = {
    512,                                     // BytesPerSector
    1,                                       // SectorsPerCluster
    1,                                       // ReservedSectors
    2,                                       // FatCount
    224,                                     // RootEntries
    2880,                                    // TotalSectors
    0xF0,                                    // MediaDescriptor
    9,                                       // SectorsPerFat
    18,                                      // SectorsPerTrack
    2,                                       // Heads
    0,                                       // HiddenSectors
    2880,                                    // SectorCount
    0x00,                                    // DriveNumber
    0x00,                                    // Reserved
    0x29,                                    // BootSignature
    0x255BA861,                              // VolumeSerial: the bytes 61 A8 5B 25
    {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
    {'F', 'A', 'T', '1', '2', ' ', ' ', ' '},
};

}  // namespace dravik
