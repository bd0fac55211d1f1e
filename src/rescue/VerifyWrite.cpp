// The verify pass after a whole-disk write: every sector the write reached is read back, chunk by
// chunk, and compared with the image; a sector that differs or cannot be read is a mismatch.
#include "rescue/VerifyWrite.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace dravik {

TVerifyResult VerifyWrite(TFloppyImg& Image, THandle ImageFile, char Drive, const SectorStates& Written,
                          SectorOutcomeSink* Sink, const TOnMismatch& OnMismatch) {
  // The sink may be what keeps the states of the write: they are taken apart from it.
  const SectorStates written = Written;
  TVerifyResult result;
  std::unique_ptr<TDriveBackend> device = Image.MakeDrive ? Image.MakeDrive(Image.PlatformId) : nullptr;
  result.Opened = device && device->Open(Drive, false);
  Image.LastDriveError = result.Opened || !device ? std::string() : device->OpenFailure();
  if (!result.Opened || ImageFile <= 0) {
    if (device) device->Close();
    result.Opened = result.Opened && ImageFile > 0;
    return result;
  }

  const uint32_t total = static_cast<uint32_t>(written.size());
  const auto chunks = static_cast<int32_t>((total + ChunkSectors - 1) / ChunkSectors);
  std::vector<uint8_t> expected(ChunkSectors * SectorSize);
  const auto readBack = std::make_unique_for_overwrite<TChunkBuffer>();
  uint8_t* const back = readBack->Bytes;
  bool goOn = true;
  auto settle = [&](uint32_t s, SectorState state, TSectorStatus status) {
    if (Sink) Sink->SetState(s, 1, state);
    if (state == SectorState::Verified) {
      ++result.Verified;
      return;
    }
    (status == StatusOk ? result.Mismatch : result.Unreadable).push_back(s);
    if (OnMismatch && !OnMismatch(s, status)) {
      goOn = false;
      result.StoppedAt = s;
    }
  };
  for (int32_t chunk = 0; chunk < chunks && goOn; ++chunk) {
    const uint32_t first = static_cast<uint32_t>(chunk) * ChunkSectors;
    const auto count = static_cast<uint16_t>(std::min(ChunkSectors, total - first));
    const bool any = std::any_of(written.begin() + first, written.begin() + first + count,
                                 [](SectorState s) { return s == SectorState::Written; });
    if (any) {
      std::fill(expected.begin(), expected.end(), 0);
      ReadAt(ImageFile, static_cast<uint64_t>(first) * SectorSize, expected.data(), count * SectorSize);
      const bool whole = Image.TransferSectors(*device, Drive, first, count, back, true) == StatusOk;
      for (uint16_t k = 0; k < count && goOn; ++k) {
        const uint32_t s = first + k;
        if (written[s] != SectorState::Written) continue;
        uint8_t* slot = back + static_cast<size_t>(k) * SectorSize;
        // A run that failed somewhere is read again sector by sector, as the reader does.
        const TSectorStatus status = whole ? StatusOk : Image.TransferSectors(*device, Drive, s, 1, slot, true);
        const bool same = status == StatusOk &&
                          std::memcmp(slot, expected.data() + static_cast<size_t>(k) * SectorSize, SectorSize) == 0;
        settle(s, same ? SectorState::Verified : SectorState::Mismatch, status);
      }
    }
    if (Sink) Sink->Checkpoint();
    if (Image.DiskIOCallBack) Image.DiskIOCallBack(&Image, chunk + 1, chunks, true);
    if (Image.ProcessMessages) Image.ProcessMessages();
  }
  device->Close();
  return result;
}

}  // namespace dravik
