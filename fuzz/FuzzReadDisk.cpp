// Fuzz target: any bytes as the medium in a drive - a boot sector that claims any size, sectors that
// fail - read into the working folder as `dravik-cli read` does, then reported as its damage.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "drive/DriveBackend.h"
#include "platform/FileHandle.h"
#include "rescue/DamageVolume.h"
#include "rescue/SectorStateRecorder.h"
#include "session/FloppyImg.h"

namespace {
using namespace dravik;

// A sector of the medium that starts with these bytes fails every read of it, as a CRC error.
constexpr uint8_t BadMark[] = {0xBD, 0xAD};

// The medium is the input's whole sectors, and the drive says how many there are, as a block
// device does: a transfer past them is the fault this target looks for.
class TMemoryDrive final : public TDriveBackend {
 public:
  TMemoryDrive(const uint8_t* data, uint32_t sectors) : data_(data), sectors_(sectors) {}
  bool Open(char, bool ForWrite) override { return !ForWrite; }
  TSectorStatus Transfer(char, uint32_t FirstSector, uint16_t Count, uint8_t* Buffer, bool IsRead) override {
    if (!IsRead || Count == 0 || Count > ChunkSectors || uint64_t{FirstSector} + Count > sectors_) std::abort();
    for (uint32_t s = FirstSector; s < FirstSector + Count; ++s)
      if (std::memcmp(data_ + uint64_t{s} * SectorSize, BadMark, sizeof BadMark) == 0) return StatusDataError;
    std::memcpy(Buffer, data_ + uint64_t{FirstSector} * SectorSize, size_t{Count} * SectorSize);
    return StatusOk;
  }
  void Close() override {}
  std::string OpenFailure() const override { return "the drive in memory"; }
  uint32_t MediumSectors() const override { return sectors_; }

 private:
  const uint8_t* data_;
  uint32_t sectors_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint32_t sectors = static_cast<uint32_t>(size / SectorSize);
  if (sectors == 0) return 0;
  dravik::fuzz::UseScratchFolder();
  TFloppyImg image;
  image.MakeDrive = [data, sectors](uint32_t) { return std::make_unique<TMemoryDrive>(data, sectors); };
  SectorStateRecorder recorder;
  image.SectorOutcomes = &recorder;
  THandle file = NoHandle;
  const bool read = image.ReadDisk(file, 'a');
  const int64_t bytes = HandleSize(file);
  CloseHandle(file);
  if (!read) return 0;
  // The map describes the image, and never calls good what was not read from the medium.
  const SectorStates& states = recorder.States();
  if (bytes < 0 || static_cast<uint64_t>(bytes) != uint64_t{states.size()} * SectorSize) std::abort();
  for (uint32_t s = sectors; s < states.size(); ++s)
    if (HoldsDiskData(states[s])) std::abort();
  for (uint32_t s = 0; s < sectors && s < states.size(); ++s)
    if (states[s] == SectorState::Good && std::memcmp(data + uint64_t{s} * SectorSize, BadMark, sizeof BadMark) == 0)
      std::abort();
  TFloppyImg probe;
  TDamageReport report;
  if (FindDamageOfImageFile(probe, image.TempImagePath, states, report)) DamageReportLines(report);
  return 0;
}
