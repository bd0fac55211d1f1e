// ReadDisk: a whole floppy into a new raw image in the working folder, in chunks of 120 sectors.
// A chunk that fails is read again sector by sector; a sector that still fails is reported and
// stored as zeros, an unreadable boot sector gets the 1.44 MB parameters, and an unreadable sector
// of the first FAT copy is taken from the second copy. Each sector's outcome goes to the host's sink;
// nothing past the end of the medium is read, and a failed write of the image ends the read.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "drive/DiskSize.h"
#include "platform/WorkFolder.h"
#include "rescue/Mapfile.h"
#include "session/FloppyImg.h"

namespace dravik {

namespace {
void Tell(SectorOutcomeSink* sink, uint32_t first, uint32_t count, SectorState state) {
  if (sink != nullptr && count > 0) sink->SetState(first, count, state);
}
}  // namespace

bool TFloppyImg::ReadDisk(THandle& ImageFile, char Drive) {
  std::unique_ptr<TDriveBackend> device = MakeDrive ? MakeDrive(PlatformId) : nullptr;
  const bool opened = device && device->Open(Drive, false);
  LastDriveError = opened || !device ? std::string() : device->OpenFailure();
  LastImageError.clear();
  TempImagePath = InWorkFolder(WorkDir, std::string(1, Drive) + ".img");
  int error = 0;
  ImageFile = WorkDirError.empty() ? CreateFresh(TempImagePath, &error) : FailedHandle;
  if (!opened || ImageFile <= 0) {
    if (opened && ImageFile <= 0)
      LastImageError = WorkDirError.empty() ? TempImagePath + ": " + std::strerror(error) : WorkDirError;
    if (device) device->Close();
    return false;
  }

  const auto chunk = std::make_unique_for_overwrite<TChunkBuffer>();
  uint8_t* const buffer = chunk->Bytes;
  uint16_t chunkCount = DefaultChunkCount;
  uint16_t chunkIndex = 0;
  bool goOn = true;
  uint64_t written = 0;
  SectorOutcomeSink* const sink = SectorOutcomes;
  // The medium's own size, where the back-end knows it, bounds everything read: a boot sector may
  // claim anything. Sectors it claims past the end are absent, never tried and never stored.
  const uint32_t mediumSectors = device->MediumSectors();
  uint32_t readLimit = mediumSectors != 0 ? mediumSectors : UINT32_MAX;
  // The map exists before the first transfer, so that a read stopped at once can still be resumed.
  if (sink) {
    sink->SetSectorCount(mediumSectors != 0 ? std::min<uint32_t>(mediumSectors, DefaultSectorCount)
                                            : static_cast<uint32_t>(chunkCount) * ChunkSectors);
    sink->Checkpoint();
  }
  bool bootRead = false;
  uint32_t diskSectors = 0;   // the disk's size as the map tells it, once the boot sector is in
  bool mediumEnded = false;   // the read reached the end of the medium before the disk's end
  while (chunkIndex < chunkCount && goOn) {
    uint16_t sectors = SectorsInChunk(Boot, chunkIndex, chunkCount);
    // A damaged sector count: never more than the buffer holds, and no chunk of nothing.
    sectors = std::min<uint16_t>(sectors, ChunkSectors);
    if (sectors == 0) break;
    const uint32_t first = static_cast<uint32_t>(chunkIndex) * ChunkSectors;
    if (first >= readLimit) {
      mediumEnded = true;
      // The rest of what the boot sector claims is not on the medium: nothing more to read.
      if (DiskIOCallBack) DiskIOCallBack(this, chunkCount, chunkCount, true);
      break;
    }
    // A medium that ends inside the chunk ends the read there too, even when the chunk is the last
    // the boot sector asks for: what it claims past that is absent, as past a chunk boundary.
    const bool endsInChunk = readLimit - first < sectors;
    if (endsInChunk) sectors = static_cast<uint16_t>(readLimit - first);

    if (TransferSectors(*device, Drive, first, sectors, buffer, true) == StatusOk) {
      if (first == 0) bootRead = true;
      Tell(sink, first, sectors, SectorState::Good);
    } else {
      for (uint16_t k = 0; k < sectors; ++k) {
        const uint32_t s = first + k;
        uint8_t* slot = buffer + static_cast<size_t>(k) * SectorSize;
        const TSectorStatus status = TransferSectors(*device, Drive, s, 1, slot, true);
        // What a failed read leaves in the slot is not the sector: it is stored as zeros.
        if (status != StatusOk) std::memset(slot, 0, SectorSize);
        if (s == 0) {
          bootRead = status == StatusOk;
          if (status != StatusOk) std::memcpy(slot + BootParamsOffset, &DefaultBootParams, sizeof DefaultBootParams);
          CopyBootParams(Boot, slot);
        }
        if (status == StatusOk) {
          Tell(sink, s, 1, SectorState::Good);
          continue;
        }
        Tell(sink, s, 1, SectorState::Bad);
        if (OnErro) {
          OnErro(this, s, status, ErrorText(status), goOn);
          if (!goOn) {
            sectors = k;
            break;
          }
        }
        if (InFirstFatCopy(Boot, s)) {
          // The second copy is read only where the medium has it: its place comes from the boot sector.
          const uint64_t copy = uint64_t{s} + Boot.SectorsPerFat;
          const bool copied = copy < readLimit &&
                              TransferSectors(*device, Drive, static_cast<uint32_t>(copy), 1, slot, true) == StatusOk;
          if (copied)
            Tell(sink, s, 1, SectorState::Repaired);
          else
            std::memset(slot, 0, SectorSize);
        }
      }
    }

    const size_t bytes = static_cast<size_t>(sectors) * SectorSize;
    errno = 0;
    if (WriteAt(ImageFile, written, buffer, bytes) != bytes) {
      // What did not reach the image is not in it: the map must not say otherwise.
      const int cause = errno != 0 ? errno : ENOSPC;
      LastImageError = TempImagePath + ": cannot write the image: " + std::strerror(cause);
      Tell(sink, first, sectors, SectorState::NotTried);
      if (sink) sink->Checkpoint();
      break;
    }
    written += bytes;
    if (chunkIndex == 0) {
      CopyBootParams(Boot, buffer);
      chunkCount = LearnDiskSize(Boot, chunkCount);
      diskSectors = std::max<uint32_t>(SectorsToMove(Boot, chunkCount), sectors);
      if (mediumSectors != 0 && !bootRead) {
        // Without the disk's own boot sector its size is the medium's, not the built-in parameters'.
        diskSectors = mediumSectors;
        chunkCount = static_cast<uint16_t>(
            std::min<uint32_t>((mediumSectors + ChunkSectors - 1) / ChunkSectors, UINT16_MAX));
        readLimit = std::min<uint32_t>(mediumSectors, static_cast<uint32_t>(chunkCount) * ChunkSectors);
      } else if (mediumSectors != 0 && diskSectors > MaxMapSectors) {
        // A claim no floppy makes: the map describes the medium, not millions of absent sectors.
        diskSectors = mediumSectors;
      }
      if (sink) sink->SetSectorCount(diskSectors);
    }
    // The chunk is in the image: only now may a map say so.
    if (sink) sink->Checkpoint();
    if (ProcessMessages) ProcessMessages();
    if (sectors > 0) ++chunkIndex;
    if (DiskIOCallBack) DiskIOCallBack(this, chunkIndex, chunkCount, true);
    if (endsInChunk && goOn && uint64_t{first} + sectors >= readLimit) mediumEnded = true;
  }
  device->Close();
  // The sectors that the disk claims past the medium are absent: zeros in the image, as a failed
  // sector is, so that the image is as long as its map says (a hole, nothing written).
  if (mediumEnded && LastImageError.empty() && !GrowTo(ImageFile, uint64_t{diskSectors} * SectorSize))
    LastImageError = TempImagePath + ": cannot extend the image: " + std::strerror(errno != 0 ? errno : ENOSPC);
  SetPosition(ImageFile, written);  // the handle is left after the last byte
  return chunkIndex > 0 && LastImageError.empty();
}

}  // namespace dravik
