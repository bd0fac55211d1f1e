// The contract of a floppy drive back-end: open the drive for reading or for writing, move a run
// of 512-byte sectors at FirstSector x 512, close. Every outcome of a run is a sector status word.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "drive/SectorStatus.h"
#include "session/BootParams.h"

namespace dravik {

constexpr uint32_t SectorSize = SectorBytes;
constexpr uint32_t ChunkSectors = 120;  // one whole-disk transfer chunk: 61,440 bytes

// Memory for one chunk, aligned to the page as direct I/O wants it: a back-end moves a chunk held
// here without copying it through memory of its own.
constexpr size_t DirectIoAlignment = 4096;
struct alignas(DirectIoAlignment) TChunkBuffer {
  uint8_t Bytes[ChunkSectors * SectorSize];
};

class TDriveBackend {
 public:
  virtual ~TDriveBackend() = default;
  // Opens the drive named by the letter; false when it cannot be used.
  virtual bool Open(char Drive, bool ForWrite) = 0;
  // Moves Count sectors (1 to 120) between Buffer and the disk; 0 when the whole run moved. After a
  // read that failed, Buffer holds nothing that can be trusted.
  virtual TSectorStatus Transfer(char Drive, uint32_t FirstSector, uint16_t Count, uint8_t* Buffer, bool IsRead) = 0;
  virtual void Close() = 0;
  // After a failed Open: the device and the reason, in one line.
  virtual std::string OpenFailure() const = 0;
  // Sectors on the opened medium, 0 when the back-end cannot tell. A sector past them is not
  // bad but absent, which a sector map says differently.
  virtual uint32_t MediumSectors() const { return 0; }
};

// Makes the back-end for a platform family; the session asks for one per whole-disk transfer.
using TDriveFactory = std::function<std::unique_ptr<TDriveBackend>(uint32_t PlatformId)>;

// The device path of a drive letter: $DRAVIK_DRIVE_A / $DRAVIK_DRIVE_B, else /dev/fd0, /dev/fd1
// (on Windows the raw device \\.\A: or \\.\B:); empty for any other letter.
std::string DrivePath(char Drive);
// The system's own name of drive A or B, where the environment names none.
std::string SystemDrivePath(char Drive);

// The back-end of this build for the platform family (on Linux the block device of the letter).
std::unique_ptr<TDriveBackend> DefaultDriveBackend(uint32_t PlatformId);

// The back-end of this build for a device (or a file standing for the drive) named by its path.
std::unique_ptr<TDriveBackend> DeviceDriveBackend(const std::string& Path);

}  // namespace dravik
