// A resumed read: the sectors of an image that its states do not call good are read again from
// the drive, one at a time and in as many passes as asked, and merged into the same image.
#include "rescue/ResumeRead.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "drive/DiskSize.h"
#include "drive/SectorErrorLog.h"
#include "platform/FileHandle.h"
#include "platform/WorkFolder.h"

namespace dravik {

namespace {
using TSector = std::vector<uint8_t>;

// The sectors that the image holds as the disk has them must be in it: a map that calls a sector
// good beyond the image's end, or that ends before the image, belongs to another file.
std::string CheckImageAgainstStates(const std::string& imagePath, int64_t imageBytes, const SectorStates& states) {
  if (imageBytes > 0 && static_cast<uint64_t>(imageBytes) > states.size() * uint64_t{SectorSize})
    return imagePath + ": longer than its map, which describes " + std::to_string(states.size()) + " sectors";
  for (size_t s = states.size(); s-- > 0;) {
    if (!HoldsDiskData(states[s])) continue;
    if (static_cast<uint64_t>(imageBytes) < (s + 1) * SectorSize)
      return imagePath + ": shorter than its map says (sector " + std::to_string(s) + " is good in the map)";
    break;
  }
  return {};
}

class TResume {
 public:
  TResume(TFloppyImg& image, TDriveBackend& device, char drive, THandle file, SectorStates states,
          SectorOutcomeSink& sink)
      : image_(image), device_(device), drive_(drive), file_(file), states_(std::move(states)), sink_(sink) {}

  // The boot sector on the drive, where it can be read, against the image's where that is good.
  bool SameDisk() {
    if (states_.empty() || !HoldsDiskData(states_[0])) return true;
    TSector fromDrive(SectorSize), fromImage(SectorSize, 0);
    if (image_.TransferSectors(device_, drive_, 0, 1, fromDrive.data(), true) != StatusOk) return true;
    ReadAt(file_, 0, fromImage.data(), SectorSize);
    return fromDrive == fromImage;
  }

  // One pass over the sectors not good; false when the host stopped it.
  bool Pass(bool last, TResumeResult& result) {
    std::vector<uint32_t> todo;
    for (uint32_t s = 0; s < states_.size(); ++s)
      if (!HoldsDiskData(states_[s])) todo.push_back(s);
    const uint32_t medium = device_.MediumSectors();
    TSector slot(SectorSize);
    for (size_t i = 0; i < todo.size(); ++i) {
      const uint32_t s = todo[i];
      const TSectorStatus status = image_.TransferSectors(device_, drive_, s, 1, slot.data(), true);
      if (status == StatusOk) {
        WriteAt(file_, static_cast<uint64_t>(s) * SectorSize, slot.data(), SectorSize);
        Set(s, SectorState::Good);
        ++result.Recovered;
      } else {
        // Tried now: bad, unless the medium ends before it.
        Set(s, medium != 0 && s >= medium ? SectorState::NotTried : SectorState::Bad);
        bool goOn = true;
        if (image_.OnErro && (last || !GoesOnAfterSectorError(status)))
          image_.OnErro(&image_, s, status, image_.ErrorText(status), goOn);
        if (!goOn) {
          result.StoppedAt = s;
          return false;
        }
      }
      if (image_.DiskIOCallBack)
        image_.DiskIOCallBack(&image_, static_cast<int32_t>(i + 1), static_cast<int32_t>(todo.size()), true);
      if (image_.ProcessMessages) image_.ProcessMessages();
    }
    return true;
  }

  // A first FAT sector still bad takes the second copy's sector where the image holds that one.
  void RepairFirstFat(TResumeResult& result) {
    TSector boot(SectorSize, 0);
    ReadAt(file_, 0, boot.data(), SectorSize);
    TBootParams params{};
    CopyBootParams(params, boot.data());
    const uint32_t sectorsPerFat = params.SectorsPerFat;
    TSector copy(SectorSize);
    for (uint32_t s = 0; s < states_.size(); ++s) {
      if (states_[s] != SectorState::Bad || !InFirstFatCopy(params, s)) continue;
      const uint32_t second = s + sectorsPerFat;
      if (second >= states_.size() || !HoldsDiskData(states_[second])) continue;
      if (ReadAt(file_, static_cast<uint64_t>(second) * SectorSize, copy.data(), SectorSize) != SectorSize) continue;
      WriteAt(file_, static_cast<uint64_t>(s) * SectorSize, copy.data(), SectorSize);
      Set(s, SectorState::Repaired);
      ++result.Repaired;
    }
  }

  // Sectors never read are zeros in the image, as the whole-disk read stores them.
  void CoverTheDisk() {
    GrowTo(file_, static_cast<uint64_t>(states_.size()) * SectorSize);
  }

 private:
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
};
}  // namespace

std::string WorkingDiskImage(const TFloppyImg& Image) { return InWorkFolder(Image.WorkDir, "a.img"); }

TResumeResult ResumeRead(TFloppyImg& Image, const std::string& ImagePath, char Drive, const SectorStates& Initial,
                         SectorOutcomeSink& Sink, int Passes) {
  // The sink may be what keeps Initial: the states at the start are taken apart from it.
  const SectorStates initial = Initial;
  TResumeResult result;
  int error = 0;
  THandle file = OpenForUpdate(ImagePath, &error);
  if (file <= 0) {
    result.Refusal = ImagePath + ": " + std::strerror(error);
    return result;
  }
  result.Refusal = CheckImageAgainstStates(ImagePath, HandleSize(file), initial);
  // The working folder's image is written into where it stands: it must be ours alone, not a file
  // planted (or linked) there while the folder was open to others.
  if (result.Refusal.empty() && ImagePath == WorkingDiskImage(Image) && !IsSoleOwnFile(file))
    result.Refusal = ImagePath + ": not this user's own file (another owner, or another name for it); read without "
                                 "--resume to start afresh";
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
  if (!resume.SameDisk()) {
    result.AnotherDisk = true;
    result.Refusal = "the disk in the drive is not the one in " + ImagePath + " (their boot sectors differ)";
  } else {
    result.Read = true;
    result.ToRead = static_cast<uint32_t>(std::count_if(initial.begin(), initial.end(),
                                                        [](SectorState s) { return !HoldsDiskData(s); }));
    Sink.SetSectorCount(static_cast<uint32_t>(initial.size()));
    for (int pass = 1; pass <= Passes && resume.Pass(pass == Passes, result); ++pass) {
    }
    resume.RepairFirstFat(result);
    resume.CoverTheDisk();
    Sink.Checkpoint();
  }
  device->Close();
  CloseHandle(file);
  return result;
}

}  // namespace dravik
