// The window's whole-disk transfers with their sector states: the floppy read into the working
// folder's a.img with its map a.img.map kept beside it (or resumed from that map), and a write
// read back and compared.
#include "app/FloppyTransfers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "drive/SectorErrorLog.h"
#include "platform/WorkFolderLock.h"
#include "rescue/Mapfile.h"
#include "rescue/PacedCheckpoints.h"
#include "rescue/ResumeRead.h"
#include "rescue/SectorStateRecorder.h"
#include "rescue/VerifyWrite.h"

namespace dravik {

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}
}  // namespace

bool CanResumeFloppy(const TFloppyImg& Image) {
  return Exists(WorkingDiskImage(Image)) && Exists(MapPathFor(WorkingDiskImage(Image)));
}

TFloppyRead ReadFloppy(TFloppyImg& Image, bool Resume, bool SameDiskConfirmed) {
  TFloppyRead result;
  const std::string map = MapPathFor(WorkingDiskImage(Image));
  // Another read (the command line's) writing the working folder's image at the same time would
  // mix two disks in it: this one waits for nobody and says so.
  int lockError = 0;
  THandle lock = Image.WorkDirError.empty() ? LockWorkFolder(Image.WorkDir, false, &lockError) : NoHandle;
  if (lock <= 0 && Image.WorkDirError.empty()) {
    result.Busy = lockError == EWOULDBLOCK;
    result.Refusal = Image.WorkDir + ": cannot lock the working folder for the read: " + std::strerror(lockError);
    return result;
  }
  if (Resume) {
    SectorStates states;
    if (!ReadResumeMap(Image, WorkingDiskImage(Image), map, states, result.Refusal)) {
      CloseHandle(lock);
      return result;
    }
    MapfileKeeper keeper(map, states);
    const TResumeResult r = ResumeRead(Image, WorkingDiskImage(Image), 'a', states, keeper, 1, SameDiskConfirmed);
    Image.TempImagePath = WorkingDiskImage(Image);
    result.Read = r.Read && r.WriteFailure.empty();
    result.Refusal = r.WriteFailure.empty() ? r.Refusal : r.WriteFailure;
    result.AnotherDisk = r.AnotherDisk;
    result.Unconfirmed = r.Unconfirmed;
    result.States = keeper.States();
    CloseHandle(lock);
    return result;
  }
  // The older map speaks of the image this read replaces.
  unlink(map.c_str());
  MapfileKeeper keeper(map);
  PacedCheckpoints paced(keeper, PacedCheckpoints::FloppyPace);
  Image.SectorOutcomes = &paced;
  THandle handle = NoHandle;
  result.Read = Image.ReadDisk(handle, 'a');
  Image.SectorOutcomes = nullptr;
  paced.Finish();
  CloseHandle(handle);
  CloseHandle(lock);
  result.Refusal = Image.LastImageError;
  result.States = keeper.States();
  return result;
}

uint32_t SectorsNotRead(const SectorStates& States) {
  return static_cast<uint32_t>(std::count_if(States.begin(), States.end(), [](SectorState s) { return !HoldsDiskData(s); }));
}

TFloppyWrite WriteFloppy(TFloppyImg& Image, THandle ImageFile, bool Verify, const std::function<void()>& BeforeVerify,
                         const std::function<void(const std::string& gbkLine)>& AddLine) {
  TFloppyWrite result;
  SectorStateRecorder states;
  Image.SectorOutcomes = &states;
  result.Written = Image.WriteDisk(ImageFile, 'A');
  Image.SectorOutcomes = nullptr;
  result.States = states.States();
  if (!result.Written || !Verify) return result;
  const uint32_t written = CountStates(states.States(), SectorState::Written);
  if (BeforeVerify) BeforeVerify();
  const TVerifyResult r = VerifyWrite(Image, ImageFile, 'A', states.States(), &states, [&](uint32_t s, TSectorStatus status) {
    AddLine(VerifyErrorLine(s, status, Image.ErrorText(status)));
    return status == StatusOk || GoesOnAfterSectorError(status);
  });
  result.Mismatch = r.Mismatch;
  result.Unreadable = r.Unreadable;
  result.States = states.States();
  result.Verified = r.Opened && r.Verified == written;
  return result;
}

}  // namespace dravik
