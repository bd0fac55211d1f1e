// ReadDisk: a whole floppy into a new raw image in the working folder, in chunks of 120 sectors.
// A chunk that fails is read again sector by sector; a sector that still fails is reported and
// stored as zeros, an unreadable boot sector gets the 1.44 MB parameters, and an unreadable sector
// of the first FAT copy is taken from the second copy. Each sector's outcome goes to the host's sink.
#include <algorithm>
#include <cstring>
#include <memory>

#include "drive/DiskSize.h"
#include "platform/WorkFolder.h"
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
  TempImagePath = InWorkFolder(WorkDir, std::string(1, Drive) + ".img");
  int error = 0;
  ImageFile = WorkDirError.empty() ? CreateFresh(TempImagePath, &error) : FailedHandle;
  if (!opened || ImageFile <= 0) {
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
  if (sink) sink->SetSectorCount(static_cast<uint32_t>(chunkCount) * ChunkSectors);
  const uint32_t mediumSectors = device->MediumSectors();
  while (chunkIndex < chunkCount && goOn) {
    uint16_t sectors = SectorsInChunk(Boot, chunkIndex, chunkCount);
    // A damaged sector count: never more than the buffer holds, and no chunk of nothing.
    sectors = std::min<uint16_t>(sectors, ChunkSectors);
    if (sectors == 0) break;
    const uint32_t first = static_cast<uint32_t>(chunkIndex) * ChunkSectors;

    if (TransferSectors(*device, Drive, first, sectors, buffer, true) == StatusOk) {
      Tell(sink, first, sectors, SectorState::Good);
    } else {
      for (uint16_t k = 0; k < sectors; ++k) {
        const uint32_t s = first + k;
        uint8_t* slot = buffer + static_cast<size_t>(k) * SectorSize;
        const TSectorStatus status = TransferSectors(*device, Drive, s, 1, slot, true);
        // What a failed read leaves in the slot is not the sector: it is stored as zeros.
        if (status != StatusOk) std::memset(slot, 0, SectorSize);
        if (s == 0) {
          if (status != StatusOk) std::memcpy(slot + BootParamsOffset, &DefaultBootParams, sizeof DefaultBootParams);
          CopyBootParams(Boot, slot);
        }
        if (status == StatusOk) {
          Tell(sink, s, 1, SectorState::Good);
          continue;
        }
        // Past the end of the medium nothing was there to read: absent, not bad.
        const bool absent = mediumSectors != 0 && s >= mediumSectors;
        Tell(sink, s, 1, absent ? SectorState::NotTried : SectorState::Bad);
        if (OnErro) {
          OnErro(this, s, status, ErrorText(status), goOn);
          if (!goOn) {
            sectors = k;
            break;
          }
        }
        if (InFirstFatCopy(Boot, s)) {
          if (TransferSectors(*device, Drive, s + Boot.SectorsPerFat, 1, slot, true) == StatusOk)
            Tell(sink, s, 1, SectorState::Repaired);
          else
            std::memset(slot, 0, SectorSize);
        }
      }
    }

    const size_t bytes = static_cast<size_t>(sectors) * SectorSize;
    WriteAt(ImageFile, written, buffer, bytes);
    written += bytes;
    if (chunkIndex == 0) {
      CopyBootParams(Boot, buffer);
      chunkCount = LearnDiskSize(Boot, chunkCount);
      if (sink) sink->SetSectorCount(std::max<uint32_t>(SectorsToMove(Boot, chunkCount), sectors));
    }
    // The chunk is in the image: only now may a map say so.
    if (sink) sink->Checkpoint();
    if (ProcessMessages) ProcessMessages();
    if (sectors > 0) ++chunkIndex;
    if (DiskIOCallBack) DiskIOCallBack(this, chunkIndex, chunkCount, true);
  }
  device->Close();
  SetPosition(ImageFile, written);  // the handle is left after the last byte
  return chunkIndex > 0;
}

}  // namespace dravik
