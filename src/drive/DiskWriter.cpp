// WriteDisk: a raw image file onto a floppy in chunks of 120 sectors. A chunk that fails is
// written again sector by sector and every sector that still fails is reported. Each sector's
// outcome goes to the host's sink.
#include <algorithm>
#include <cstring>
#include <memory>

#include "drive/DiskSize.h"
#include "session/FloppyImg.h"

namespace dravik {

namespace {
// Sectors that the write means to reach and has not reached yet are "not written".
void Plan(SectorOutcomeSink* sink, uint32_t& planned, uint32_t sectors) {
  if (sink == nullptr || sectors == planned) return;
  sink->SetSectorCount(sectors);
  if (sectors > planned) sink->SetState(planned, sectors - planned, SectorState::NotWritten);
  planned = sectors;
}
}  // namespace

bool TFloppyImg::WriteDisk(THandle ImageFile, char Drive) {
  std::unique_ptr<TDriveBackend> device = MakeDrive ? MakeDrive(PlatformId) : nullptr;
  const bool opened = device && device->Open(Drive, true);
  LastDriveError = opened || !device ? std::string() : device->OpenFailure();
  if (ImageFile <= 0 || !opened) {
    if (device) device->Close();
    return false;
  }

  const int64_t size = HandleSize(ImageFile);
  const uint64_t chunkBytes = ChunkSectors * SectorSize;
  const auto chunk = std::make_unique_for_overwrite<TChunkBuffer>();
  uint8_t* const buffer = chunk->Bytes;
  uint16_t chunkCount = size > 0 ? static_cast<uint16_t>((static_cast<uint64_t>(size) + chunkBytes - 1) / chunkBytes)
                                 : DefaultChunkCount;
  uint16_t chunkIndex = 0;
  bool goOn = true;
  SectorOutcomeSink* const sink = SectorOutcomes;
  uint32_t planned = 0;
  Plan(sink, planned, static_cast<uint32_t>(chunkCount) * ChunkSectors);
  auto sectorsOf = [this, size, &chunkCount](uint16_t index) -> uint16_t {
    const uint16_t sectors = SectorsInChunk(Boot, index, chunkCount);
    if (sectors != 0 && sectors <= ChunkSectors) return sectors;
    // A count the buffer cannot take (the media byte is not 0xF0, or the boot sector of an
    // earlier image decided): the sectors that the file still holds, at most one chunk.
    const uint64_t from = static_cast<uint64_t>(index) * ChunkSectors * SectorSize;
    const uint64_t left = size > 0 && static_cast<uint64_t>(size) > from ? static_cast<uint64_t>(size) - from : 0;
    return static_cast<uint16_t>(std::min<uint64_t>((left + SectorSize - 1) / SectorSize, ChunkSectors));
  };
  while (chunkIndex < chunkCount && goOn) {
    const uint32_t first = static_cast<uint32_t>(chunkIndex) * ChunkSectors;
    uint16_t sectors = sectorsOf(chunkIndex);
    if (sectors == 0) break;
    const size_t bytes = static_cast<size_t>(sectors) * SectorSize;
    // Sectors the file does not cover are written as zeros, not as the previous chunk's bytes.
    std::memset(buffer, 0, bytes);
    ReadAt(ImageFile, static_cast<uint64_t>(first) * SectorSize, buffer, bytes);
    if (chunkIndex == 0) {
      CopyBootParams(Boot, buffer);
      chunkCount = LearnDiskSize(Boot, chunkCount);
      Plan(sink, planned, chunkCount > 1 ? (chunkCount - 1u) * ChunkSectors + sectorsOf(chunkCount - 1) : sectors);
    }

    if (TransferSectors(*device, Drive, first, sectors, buffer, false) == StatusOk) {
      if (sink) sink->SetState(first, sectors, SectorState::Written);
    } else {
      for (uint16_t k = 0; k < sectors; ++k) {
        const uint32_t s = first + k;
        const TSectorStatus status =
            TransferSectors(*device, Drive, s, 1, buffer + static_cast<size_t>(k) * SectorSize, false);
        if (sink) sink->SetState(s, 1, status == StatusOk ? SectorState::Written : SectorState::Failed);
        if (status == StatusOk || !OnErro) continue;
        OnErro(this, s, status, ErrorText(status), goOn);
        if (!goOn) {
          sectors = k;
          break;
        }
      }
    }
    if (sink) sink->Checkpoint();
    if (sectors > 0) ++chunkIndex;
    if (DiskIOCallBack) DiskIOCallBack(this, chunkIndex, chunkCount, false);
    if (ProcessMessages) ProcessMessages();
  }
  device->Close();
  return chunkIndex > 0;
}

}  // namespace dravik
