// A resumed read: the sectors of an image that its states do not call good are read again from
// the drive - never tried ones in chunks, the others one at a time - in as many passes as asked,
// and merged into the same image once the disk in the drive is known to be the image's.
#include "rescue/ResumeRead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <memory>
#include <vector>

#include "drive/DiskSize.h"
#include "drive/SectorErrorLog.h"
#include "platform/FileHandle.h"
#include "platform/PathInfo.h"
#include "platform/SameFile.h"
#include "platform/WorkFolder.h"
#include "rescue/Mapfile.h"

namespace dravik {

namespace {
using TSector = std::vector<uint8_t>;

// How many sectors that the map calls good are compared with the drive's before anything is written.
constexpr uint32_t IdentitySamples = 8;

uint32_t ImageSectors(int64_t imageBytes) {
  return imageBytes <= 0 ? 0 : static_cast<uint32_t>(std::min<uint64_t>((imageBytes + SectorSize - 1) / SectorSize, UINT32_MAX));
}

// The parameters in the image's boot sector (the built-in ones where a read put them); none when the
// image holds no whole sector.
std::optional<TBootParams> ImageBootParams(THandle file) {
  TSector boot(SectorSize, 0);
  if (ReadAt(file, 0, boot.data(), SectorSize) != SectorSize) return std::nullopt;
  TBootParams params{};
  CopyBootParams(params, boot.data());
  return params;
}

// The sectors a whole-disk read of the image's disk described: what its boot sector (or the built-in
// parameters that a read puts there) names, as the reader learns it.
uint32_t SectorsTheBootSectorNames(THandle file) {
  std::optional<TBootParams> params = ImageBootParams(file);
  if (!params) return 0;
  const uint16_t chunks = LearnDiskSize(*params, DefaultChunkCount);
  return SectorsToMove(*params, chunks);
}

// The sectors the image holds as the disk has them must be in it, and the map must describe this
// image: as many sectors as it holds, or - a read that stopped - as many as its boot sector names.
std::string CheckImageAgainstStates(const std::string& imagePath, THandle file, const SectorStates& states) {
  const int64_t imageBytes = HandleSize(file);
  if (imageBytes > 0 && static_cast<uint64_t>(imageBytes) > states.size() * uint64_t{SectorSize})
    return imagePath + ": longer than its map, which describes " + std::to_string(states.size()) + " sectors";
  for (size_t s = states.size(); s-- > 0;) {
    if (!HoldsDiskData(states[s])) continue;
    if (static_cast<uint64_t>(imageBytes) < (s + 1) * SectorSize)
      return imagePath + ": shorter than its map says (sector " + std::to_string(s) + " is good in the map)";
    break;
  }
  const uint32_t held = ImageSectors(imageBytes);
  // A read stopped before its first chunk was stored leaves no boot sector, and a map of at most
  // the sectors that a read assumes before it knows the disk.
  if (held == 0 && states.size() <= DefaultSectorCount) return {};
  if (states.size() != held && states.size() != SectorsTheBootSectorNames(file))
    return imagePath + ": holds " + std::to_string(held) + " sectors, but its map describes " +
           std::to_string(states.size()) + "; the map is of another image";
  return {};
}

// The working folder is one that others could once write into: its image is opened only when it is
// ours alone and no link. Another name of the folder is the folder all the same.
bool InWorkingFolder(const TFloppyImg& image, const std::string& path) {
  if (path == WorkingDiskImage(image)) return true;
  // The folder before the last separator; Windows paths may hold either kind.
  for (const char* separators : {"/", "/\\"}) {
    const size_t slash = path.find_last_of(separators);
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    if (FileIdOf(folder).Matches(FileIdOf(image.WorkDir))) return true;
  }
  return false;
}

class TResume {
 public:
  TResume(TFloppyImg& image, TDriveBackend& device, char drive, THandle file, SectorStates states,
          SectorOutcomeSink& sink)
      : image_(image), device_(device), drive_(drive), file_(file), states_(std::move(states)), sink_(sink) {}

  // Good sectors of the map spread over the disk - the boot sector and the first FAT's first one
  // where good, then one from each stretch of the disk, preferring sectors that tell one disk from
  // another - read from the drive and compared with the image. Sectors that the drive cannot read
  // are passed over. Any difference is another disk; the same bytes count for the same disk only
  // where they tell disks apart: a FAT or a blank sector is alike on every freshly formatted disk of
  // a format, so equal ones of those alone leave the disk unknown.
  TDiskIdentity Identity() {
    std::vector<uint32_t> samples;
    const uint32_t count = static_cast<uint32_t>(states_.size());
    for (uint32_t s : {0u, 1u})
      if (s < count && states_[s] == SectorState::Good) samples.push_back(s);
    const uint32_t fatEnd = FatAreaEnd();
    TSector bytes(SectorSize);
    bool anyGood = !samples.empty();
    for (uint32_t k = 0; k < IdentitySamples; ++k) {
      const uint32_t begin = std::max<uint32_t>(2, static_cast<uint32_t>(uint64_t{count} * k / IdentitySamples));
      const uint32_t end = static_cast<uint32_t>(uint64_t{count} * (k + 1) / IdentitySamples);
      int64_t chosen = -1;
      for (uint32_t s = begin; s < end; ++s) {
        if (states_[s] != SectorState::Good) continue;
        anyGood = true;
        if (chosen < 0) chosen = s;
        if (ReadAt(file_, uint64_t{s} * SectorSize, bytes.data(), SectorSize) != SectorSize) continue;
        if (Tells(s, fatEnd, bytes)) {
          chosen = s;
          break;
        }
      }
      if (chosen >= 0) samples.push_back(static_cast<uint32_t>(chosen));
    }
    // Nothing of the image came from a disk: there is nothing another disk could be merged with.
    if (!anyGood) return TDiskIdentity::NothingToCompare;
    TSector fromDrive(SectorSize), fromImage(SectorSize);
    bool told = false;
    for (uint32_t s : samples) {
      if (image_.TransferSectors(device_, drive_, s, 1, fromDrive.data(), true) != StatusOk) continue;
      if (ReadAt(file_, uint64_t{s} * SectorSize, fromImage.data(), SectorSize) != SectorSize) continue;
      if (fromDrive != fromImage) return TDiskIdentity::Another;
      told = told || Tells(s, fatEnd, fromImage);
    }
    return told ? TDiskIdentity::Same : TDiskIdentity::Unknown;
  }

  // One pass over the sectors not good; false when the host stopped it or the image could not be
  // written. Stretches never tried are read a chunk at a time, sector by sector only where a chunk
  // fails; sectors tried before, one at a time. Nothing past the end of the medium is read.
  bool Pass(bool last, TResumeResult& result) {
    const uint32_t medium = device_.MediumSectors();
    const uint32_t end = medium != 0 ? std::min<uint32_t>(medium, static_cast<uint32_t>(states_.size()))
                                     : static_cast<uint32_t>(states_.size());
    uint32_t todo = 0;
    for (uint32_t s = 0; s < end; ++s)
      if (states_[s] != SectorState::Good) ++todo;
    uint32_t done = 0;
    for (uint32_t s = 0; s < end;) {
      if (states_[s] == SectorState::Good) {
        ++s;
        continue;
      }
      uint32_t run = 1;
      if (states_[s] == SectorState::NotTried) {
        // Up to the next chunk boundary of a whole-disk read, as that read would have asked for it.
        const uint32_t chunkEnd = std::min<uint32_t>(end, (s / ChunkSectors + 1) * ChunkSectors);
        while (s + run < chunkEnd && states_[s + run] == SectorState::NotTried) ++run;
      }
      if (run > 1 && image_.TransferSectors(device_, drive_, s, static_cast<uint16_t>(run), chunk_->Bytes, true) == StatusOk) {
        if (!Store(s, run, chunk_->Bytes, result)) return false;
        for (uint32_t k = 0; k < run; ++k) states_[s + k] = SectorState::Good;
        sink_.SetState(s, run, SectorState::Good);
        sink_.Checkpoint();
        result.Recovered += run;
      } else {
        for (uint32_t k = 0; k < run; ++k)
          if (!OneSector(s + k, last, result)) return false;
      }
      s += run;
      done += run;
      if (image_.DiskIOCallBack)
        image_.DiskIOCallBack(&image_, static_cast<int32_t>(done), static_cast<int32_t>(todo), true);
      if (image_.ProcessMessages) image_.ProcessMessages();
    }
    return true;
  }

  // A first FAT sector still bad takes the second copy's sector where the image holds that one.
  bool RepairFirstFat(TResumeResult& result) {
    const TBootParams params = ImageBootParams(file_).value_or(TBootParams{});
    const uint32_t sectorsPerFat = params.SectorsPerFat;
    TSector copy(SectorSize);
    for (uint32_t s = 0; s < states_.size(); ++s) {
      if (states_[s] != SectorState::Bad || !InFirstFatCopy(params, s)) continue;
      const uint32_t second = s + sectorsPerFat;
      if (second >= states_.size() || states_[second] != SectorState::Good) continue;
      if (ReadAt(file_, static_cast<uint64_t>(second) * SectorSize, copy.data(), SectorSize) != SectorSize) continue;
      if (!Store(s, 1, copy.data(), result)) return false;
      Set(s, SectorState::Repaired);
      ++result.Repaired;
    }
    return true;
  }

  // Sectors never read are zeros in the image, as the whole-disk read stores them.
  bool CoverTheDisk(TResumeResult& result) {
    if (GrowTo(file_, static_cast<uint64_t>(states_.size()) * SectorSize)) return true;
    result.WriteFailure = path_ + ": cannot extend the image: " + std::strerror(errno != 0 ? errno : ENOSPC);
    return false;
  }

  void SetPath(const std::string& path) { path_ = path; }

 private:
  bool OneSector(uint32_t s, bool last, TResumeResult& result) {
    const TSectorStatus status = image_.TransferSectors(device_, drive_, s, 1, chunk_->Bytes, true);
    if (status == StatusOk) {
      if (!Store(s, 1, chunk_->Bytes, result)) return false;
      Set(s, SectorState::Good);
      ++result.Recovered;
      return true;
    }
    // Tried now and failed: bad. Bytes repaired from the second FAT copy stay in the image.
    Set(s, SectorState::Bad);
    bool goOn = true;
    if (image_.OnErro && (last || !GoesOnAfterSectorError(status)))
      image_.OnErro(&image_, s, status, image_.ErrorText(status), goOn);
    if (!goOn) result.StoppedAt = s;
    return goOn;
  }

  // Puts sectors into the image; a write that fails ends the resume, the map left as it was.
  bool Store(uint32_t first, uint32_t count, const uint8_t* bytes, TResumeResult& result) {
    const size_t length = static_cast<size_t>(count) * SectorSize;
    errno = 0;
    if (WriteAt(file_, uint64_t{first} * SectorSize, bytes, length) == length) return true;
    result.WriteFailure = path_ + ": cannot write the image: " + std::strerror(errno != 0 ? errno : ENOSPC);
    return false;
  }

  // Where the image's FAT copies end, by its boot sector (the built-in parameters where a read put them).
  uint32_t FatAreaEnd() const {
    const std::optional<TBootParams> params = ImageBootParams(file_);
    return params ? params->ReservedSectors + uint32_t{params->FatCount} * params->SectorsPerFat : 0;
  }

  // Whether equal bytes of sector s on two disks say they are one disk: the boot sector (its serial
  // number), or a sector of the root directory or the data area whose bytes are not all alike.
  static bool Tells(uint32_t s, uint32_t fatEnd, const TSector& bytes) {
    if (s == 0) return true;
    return s >= fatEnd && std::any_of(bytes.begin(), bytes.end(), [&](uint8_t b) { return b != bytes[0]; });
  }

  void Set(uint32_t s, SectorState state) {
    if (states_[s] == state) return;
    states_[s] = state;
    sink_.SetState(s, 1, state);
    sink_.Checkpoint();
  }

  TFloppyImg& image_;
  TDriveBackend& device_;
  char drive_;
  THandle file_;
  SectorStates states_;
  SectorOutcomeSink& sink_;
  std::string path_;
  const std::unique_ptr<TChunkBuffer> chunk_ = std::make_unique_for_overwrite<TChunkBuffer>();
};
}  // namespace

std::string WorkingDiskImage(const TFloppyImg& Image) { return InWorkFolder(Image.WorkDir, "a.img"); }

bool ReadResumeMap(const TFloppyImg& Image, const std::string& ImagePath, const std::string& MapPath,
                   SectorStates& States, std::string& Error) {
  if (InWorkingFolder(Image, MapPath)) {
    int error = 0;
    THandle own = OpenOwnForUpdate(MapPath, &error);
    if (own <= 0) {
      States.clear();
      Error = MapPath + (error == ENOENT ? ": " + std::string(std::strerror(error))
                                         : ": not this user's own file (another owner, another name for it, or a "
                                           "link); read without --resume to start afresh");
      return false;
    }
    CloseHandle(own);
  }
  // A map whose last block runs to the end of the disk (as ddrescuelog makes them) ends at the image's end.
  return ReadMapfile(MapPath, 0, States, Error, ImageSectors(FileSizeAt(ImagePath)));
}

TResumeResult ResumeRead(TFloppyImg& Image, const std::string& ImagePath, char Drive, const SectorStates& Initial,
                         SectorOutcomeSink& Sink, int Passes, bool SameDiskConfirmed) {
  // The sink may be what keeps Initial: the states at the start are taken apart from it.
  const SectorStates initial = Initial;
  TResumeResult result;
  int error = 0;
  // The working folder's image is written into where it stands: it must be ours alone, not a file
  // or link planted there while the folder was open to others.
  const bool working = InWorkingFolder(Image, ImagePath);
  THandle file = working ? OpenOwnForUpdate(ImagePath, &error) : OpenForUpdate(ImagePath, &error);
  if (file <= 0) {
    result.Refusal = working && (error == ELOOP || error == EPERM)
                         ? ImagePath + ": not this user's own file (another owner, another name for it, or a link); "
                                       "read without --resume to start afresh"
                         : ImagePath + ": " + std::strerror(error);
    return result;
  }
  result.Refusal = CheckImageAgainstStates(ImagePath, file, initial);
  std::unique_ptr<TDriveBackend> device =
      result.Refusal.empty() && Image.MakeDrive ? Image.MakeDrive(Image.PlatformId) : nullptr;
  const bool opened = device && device->Open(Drive, false);
  Image.LastDriveError = opened || !device ? std::string() : device->OpenFailure();
  if (!opened) {
    if (device) device->Close();
    CloseHandle(file);
    return result;
  }

  TResume resume(Image, *device, Drive, file, initial, Sink);
  resume.SetPath(ImagePath);
  const TDiskIdentity identity = resume.Identity();
  if (identity == TDiskIdentity::Another) {
    result.AnotherDisk = true;
    result.Refusal = "the disk in the drive is not the one in " + ImagePath + " (sectors good in its map differ)";
  } else if (identity == TDiskIdentity::Unknown && !SameDiskConfirmed) {
    result.Unconfirmed = true;
    result.Refusal = "cannot tell whether the disk in the drive is the one in " + ImagePath +
                     ": none of the sectors good in its map could be read from it (--same-disk resumes all the same)";
  } else {
    result.Read = true;
    result.ToRead = static_cast<uint32_t>(
        std::count_if(initial.begin(), initial.end(), [](SectorState s) { return s != SectorState::Good; }));
    Sink.SetSectorCount(static_cast<uint32_t>(initial.size()));
    bool ok = true;
    for (int pass = 1; ok && pass <= Passes; ++pass) ok = resume.Pass(pass == Passes, result);
    if (result.WriteFailure.empty()) resume.RepairFirstFat(result);
    if (result.WriteFailure.empty()) resume.CoverTheDisk(result);
    Sink.Checkpoint();
  }
  device->Close();
  CloseHandle(file);
  return result;
}

}  // namespace dravik
