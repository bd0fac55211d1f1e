// The floppy commands of dravik-cli: read the whole disk into the working folder and report it
// as the window does (or resume an earlier read), and write an image onto the disk and verify it,
// each with progress, a sector map and a summary.
#include "cli/DiskCommands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "catalog/ContentDigests.h"
#include "catalog/HashLog.h"
#include "cli/ImageLoad.h"
#include "cli/ImdSave.h"
#include "cli/TransferWatch.h"
#include "drive/SectorErrorLog.h"
#include "platform/FileCopy.h"
#include "platform/LoopBacking.h"
#include "platform/PathInfo.h"
#include "platform/SameFile.h"
#include "platform/VisibleText.h"
#include "platform/WorkFolderLock.h"
#include "rescue/DamageReport.h"
#include "rescue/DamageVolume.h"
#include "rescue/Mapfile.h"
#include "rescue/PacedCheckpoints.h"
#include "rescue/ResumeRead.h"
#include "rescue/SectorStateRecorder.h"
#include "rescue/VerifyWrite.h"
#include "session/OpenImageLog.h"

namespace dravik {

namespace {
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;

// Two names of one file, whether it exists yet or not (a map about to be written names no file).
bool SameTarget(const std::string& first, const std::string& second) {
  if (first.empty() || second.empty()) return false;
  if (IsSameFile(first, second)) return true;
  std::error_code e1, e2;
  const std::filesystem::path a = std::filesystem::weakly_canonical(first, e1);
  const std::filesystem::path b = std::filesystem::weakly_canonical(second, e2);
  return !e1 && !e2 && a == b;
}

// Whether path is one of the working folder's files, which a read replaces (the image and its
// map) or an opening converts into: reading the disk from one of them would truncate it.
bool InWorkFolder(const std::string& workDir, const std::string& path) {
  const TFileId id = FileIdOf(path);
  if (!id.known) return false;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(workDir, error))
    if (FileIdOf(entry.path().string()).Matches(id)) return true;
  return false;
}

// Refuses, before the drive is touched, a read that would write over what it reads or over the
// image it saves: the map is written last and would replace either.
bool FilesAreDistinct(const TFloppyImg& image, const TDiskOptions& options, const std::string& output,
                      const std::string& mapPath) {
  const std::string device = DeviceName(options);
  const std::string workImage = WorkingDiskImage(image);
  std::string what, reason;
  if (InWorkFolder(image.WorkDir, device))
    what = device, reason = "is a file of the working folder, which the read replaces; copy it elsewhere and read that";
  else if (SameTarget(output, device))
    what = output, reason = "is the device being read; choose another name";
  else if (SameTarget(mapPath, device))
    what = mapPath, reason = "is the device being read, not a map; choose another --map";
  else if (SameTarget(mapPath, output))
    what = mapPath, reason = "is the output image, not a map; choose another --map";
  else if (SameTarget(mapPath, workImage))
    what = mapPath, reason = "is the working folder's image, not a map; choose another --map";
  if (reason.empty()) return true;
  TCliOutput::Error(what, reason);
  return false;
}

// Whether the working folder's image is of a read that never ended: its map still has sectors
// not tried. A read with -o puts its image at OUT only once it ends.
bool UnfinishedWorkRead(const TFloppyImg& image, const std::string& workImage) {
  SectorStates states;
  std::string error;
  return PathExists(workImage) && ReadResumeMap(image, workImage, MapPathFor(workImage), states, error) &&
         std::find(states.begin(), states.end(), SectorState::NotTried) != states.end();
}

// Holds the working folder for this read until the end of the command; another read holding it is
// waited for, since both would write the one image.
class TReadLock {
 public:
  explicit TReadLock(const TFloppyImg& image) {
    if (!image.WorkDirError.empty()) return;
    int error = 0;
    handle_ = LockWorkFolder(image.WorkDir, false, &error);
    if (handle_ <= 0 && error == EWOULDBLOCK) {
      std::fprintf(stderr, "waiting for another read to finish with the working folder %s\n",
                   VisibleControls(image.WorkDir).c_str());
      handle_ = LockWorkFolder(image.WorkDir, true, &error);
    }
    if (handle_ <= 0) error_ = image.WorkDir + ": cannot lock the working folder for the read: " + std::strerror(error);
  }
  ~TReadLock() { CloseHandle(handle_); }
  TReadLock(const TReadLock&) = delete;
  TReadLock& operator=(const TReadLock&) = delete;
  const std::string& Error() const { return error_; }

 private:
  THandle handle_ = NoHandle;
  std::string error_;
};

void DriveFailed(const TFloppyImg& image) {
  TCliOutput::Error(image.LastDriveError.empty() ? "drive A: nothing could be read" : image.LastDriveError);
}

// The window's log of the image just read, then the sectors that failed and the summary; a read
// that stopped says where instead of claiming success.
void ReportImage(TFloppyImg& image, const TCliOutput& out, const TDiskOptions& options, const std::string& path,
                 const TTransferWatch& watch, const SectorStates& states, const std::string& more) {
  image.TestInfo = [&out](TFloppyImg*, const std::string& line) { out.Line(line); };
  std::string imagePath;
  const int loaded = OpenImageWithLog(image, path, imagePath, [&out](const std::string& line) { out.Line(line); });
  const std::vector<uint32_t> failed = StillFailed(watch.failed, states);
  if (watch.stoppedAt >= 0) {
    const int64_t bytes = FileSizeAt(path);
    const uint64_t sectors = bytes > 0 ? static_cast<uint64_t>(bytes) / SectorSize : 0;
    TCliOutput::Error(DeviceName(options), "the read stopped at sector " + std::to_string(watch.stoppedAt) +
                                               "; the image holds " + std::to_string(sectors) + " sectors");
  } else {
    out.Line("Floppy disk read success!");
  }
  ReportRead(out, failed, states, more);
  // Which files and areas the sectors still missing belong to, read from the volume as `damage`
  // reads it: a disk whose sector 0 failed has a layout that its FATs may still tell.
  TDamageReport report;
  image.TestInfo = nullptr;
  if (std::any_of(states.begin(), states.end(), [](SectorState s) { return !HoldsDiskData(s); }) &&
      (loaded == LoadedRaw || loaded == LoadNothing) && FindDamageOfImageFile(image, imagePath, states, report))
    for (const std::string& line : DamageReportLines(report)) out.Line(line);
}

// The digests of the image read, after the summary and in the hash log beside the image; false,
// with the error line printed, when either could not be made.
bool RecordDigests(const std::string& imagePath) {
  int error = 0;
  THandle file = OpenForReading(imagePath, &error);
  const std::vector<TDigestKind> kinds = AllDigestKinds();
  std::vector<std::string> digests;
  const bool read = file > 0 && WholeFileDigests(file, kinds, digests);
  if (file > 0 && !read) error = errno != 0 ? errno : EIO;
  CloseHandle(file);
  if (!read) {
    TCliOutput::Error(imagePath, std::string("cannot be read for its digests: ") + std::strerror(error));
    return false;
  }
  for (size_t i = 0; i < kinds.size(); ++i) std::fprintf(stderr, "%s %s\n", DigestName(kinds[i]), digests[i].c_str());
  if (std::string failure = WriteHashLog(imagePath, kinds, digests); !failure.empty()) {
    TCliOutput::Error(failure);
    return false;
  }
  return true;
}

// The image of a read saved as OUT: a copy, or for OUT.imd an ImageDisk file that keeps each
// sector's state in the image itself (the map is written beside it as ever). Empty on success.
std::string SaveReadImage(const TFloppyImg& image, const TDiskOptions& options, const std::string& diskImage,
                          const SectorStates& states, const std::string& out) {
  if (!IsImdName(out)) return CopyImageFile(diskImage, out);
  int error = 0;
  THandle read = OpenForReading(diskImage, &error);
  if (read <= 0) return diskImage + ": " + std::strerror(error);
  std::string failure = SaveImdFile(read, diskImage, DeviceName(options), image.Boot, TArchiveFacts{}, states, out);
  CloseHandle(read);
  return failure;
}

int ReadResult(const TTransferWatch& watch, const SectorStates& states, const std::string& mapError, bool digested) {
  if (!mapError.empty()) TCliOutput::Error(mapError);
  return StillFailed(watch.failed, states).empty() && mapError.empty() && digested ? ExitOk : ExitFailed;
}

// The passes of a resumed read over the image and its map, the bar counting sectors.
TResumeResult Resume(TFloppyImg& image, TTransferWatch& watch, const std::string& path, const SectorStates& states,
                     SectorOutcomeSink& sink, int passes, bool sameDisk) {
  watch.unit = "sectors";
  TResumeResult result = ResumeRead(image, path, 'a', states, sink, passes, sameDisk);
  watch.bar.Finish();
  watch.unit = "chunks";
  return result;
}

std::string Recovered(const TResumeResult& r) {
  return "; " + std::to_string(r.Recovered) + " of " + std::to_string(r.ToRead) + " recovered by reading again" +
         (r.Repaired > 0 ? ", " + std::to_string(r.Repaired) + " repaired" : "");
}

int CommandResume(TFloppyImg& image, const TCliOutput& out, const TDiskOptions& options) {
  const TReadLock lock(image);
  if (!lock.Error().empty()) {
    TCliOutput::Error(lock.Error());
    return ExitFailed;
  }
  const std::string workImage = WorkingDiskImage(image);
  std::string path = options.output.empty() ? workImage : options.output;
  std::string mapPath = options.map.empty() ? MapPathFor(path) : options.map;
  if (!FilesAreDistinct(image, options, path, mapPath)) return ExitFailed;
  // A read with -o that was stopped left its image and map only in the working folder: they are
  // resumed there and saved as OUT (and its map) at the end, so the rescue is never begun again.
  std::string saveAs, saveMap;
  if (!PathExists(path) && !PathExists(mapPath) && !SameTarget(path, workImage) && UnfinishedWorkRead(image, workImage)) {
    saveAs = path, saveMap = mapPath;
    path = workImage, mapPath = MapPathFor(workImage);
    std::fprintf(stderr, "%s does not exist: resuming the working folder's %s, saved as %s at the end\n",
                 VisibleControls(saveAs).c_str(), VisibleControls(path).c_str(), VisibleControls(saveAs).c_str());
  }
  // Sectors are written into the image at their places, which an ImageDisk file does not have.
  if (saveAs.empty() && IsImdName(path) && PathExists(path)) {
    TCliOutput::Error(path, "an ImageDisk file cannot be read into; resume its raw dump (save --format raw, "
                            "with its map beside it) and save that as ImageDisk");
    return ExitFailed;
  }
  if (!PathExists(path)) {
    TCliOutput::Error(path, PathExists(workImage) && !SameTarget(path, workImage)
                                ? "no such image to resume; the working folder's " + workImage +
                                      " holds the last read: copy it out before reading again"
                                : "no such image to resume (read without --resume first)");
    return ExitFailed;
  }
  // Without a map the zeros of a sector never read cannot be told from a sector that holds zeros.
  if (!PathExists(mapPath)) {
    TCliOutput::Error(mapPath, "no map of " + path + " to resume from (read without --resume, or name it with --map)");
    return ExitFailed;
  }
  SectorStates states;
  std::string error;
  if (!ReadResumeMap(image, path, mapPath, states, error)) {
    TCliOutput::Error(error);
    return ExitFailed;
  }
  TTransferWatch watch;
  Watch(image, out, options, watch);
  MapfileKeeper keeper(mapPath, states);
  const TResumeResult r = Resume(image, watch, path, states, keeper, options.passes, options.sameDisk);
  if (!r.WriteFailure.empty()) {
    TCliOutput::Error(r.WriteFailure);
    return ExitFailed;
  }
  if (!r.Refusal.empty()) {
    TCliOutput::Error(r.Refusal);
    return ExitFailed;
  }
  if (!r.Read) {
    DriveFailed(image);
    return ExitFailed;
  }
  ReportImage(image, out, options, path, watch, keeper.States(), Recovered(r));
  // The sectors still missing are failures of this read too, though the passes report only theirs.
  for (size_t s = 0; s < keeper.States().size(); ++s)
    if (!HoldsDiskData(keeper.States()[s])) watch.failed.push_back(static_cast<uint32_t>(s));
  std::string mapError = keeper.LastError();
  if (!saveAs.empty()) {
    if (std::string failure = SaveReadImage(image, options, path, keeper.States(), saveAs); !failure.empty()) {
      TCliOutput::Error(failure);
      return ExitFailed;
    }
    WriteMapfile(saveMap, keeper.States(), mapError);
  }
  const bool digested = RecordDigests(saveAs.empty() ? path : saveAs);
  return ReadResult(watch, keeper.States(), mapError, digested);
}
}  // namespace

int CommandRead(TFloppyImg& image, const TCliOutput& out, const TDiskOptions& options) {
  if (options.resume) return CommandResume(image, out, options);
  const TReadLock lock(image);
  if (!lock.Error().empty()) {
    TCliOutput::Error(lock.Error());
    return ExitFailed;
  }
  // Whether the output may be written is known before the drive is touched.
  const std::string workImage = WorkingDiskImage(image);
  const std::string outMap = options.map.empty() && !options.output.empty() ? MapPathFor(options.output) : options.map;
  if (!options.output.empty() && IsSameFile(options.output, workImage)) {
    TCliOutput::Error(options.output, "is the working folder's image, which the read replaces; choose another name");
    return ExitFailed;
  }
  if (!FilesAreDistinct(image, options, options.output, outMap)) return ExitFailed;
  for (const std::string& file : {options.output, outMap}) {
    if (!file.empty() && !options.force && PathExists(file)) {
      TCliOutput::Error(file, "already exists (--force replaces it)");
      return ExitFailed;
    }
  }

  TTransferWatch watch;
  Watch(image, out, options, watch);
  // The working image's map is kept up to date chunk by chunk (at the pace of a floppy), so that
  // an interrupted read leaves a true one; an older map would speak of the image being replaced.
  const std::string workMap = MapPathFor(workImage);
  unlink(workMap.c_str());
  MapfileKeeper keeper(workMap);
  PacedCheckpoints paced(keeper, PacedCheckpoints::FloppyPace);
  image.SectorOutcomes = &paced;
  THandle file = NoHandle;
  const bool read = image.ReadDisk(file, 'a');
  image.SectorOutcomes = nullptr;
  paced.Finish();
  CloseHandle(file);
  watch.bar.Finish();
  if (!read && !image.LastImageError.empty()) {
    TCliOutput::Error(image.LastImageError);
    return ExitFailed;
  }
  if (!read) {
    out.Line("\xC8\xED\xC5\xCC\xB6\xC1\xC8\xA1\xCA\xA7\xB0\xDC\xA3\xAC\xC7\xEB\xBC\xEC\xB2\xE9\xCA\xC7\xB7\xF1\xC6\xE4"
             "\xCB\xFB\xBD\xF8\xB3\xCC\xD4\xDA\xB7\xC3\xCE\xCA\xC8\xED\xC5\xCC\xA3\xA1");  // 软盘读取失败，请检查是否其他进程在访问软盘！
    DriveFailed(image);
    return ExitFailed;
  }
  // Opening may convert and name another file: the disk image is the one just read.
  const std::string diskImage = image.TempImagePath;
  std::string more;
  if (options.passes > 1 && watch.stoppedAt < 0) {
    // The disk was read a moment ago by this very command: it is the image's.
    const TResumeResult r = Resume(image, watch, diskImage, keeper.States(), keeper, options.passes - 1, true);
    if (!r.WriteFailure.empty()) {
      TCliOutput::Error(r.WriteFailure);
      return ExitFailed;
    }
    if (!r.Refusal.empty()) TCliOutput::Error(r.Refusal);
    if (r.Read) more = Recovered(r);
  }
  ReportImage(image, out, options, diskImage, watch, keeper.States(), more);

  std::string mapError = keeper.LastError();
  if (!options.output.empty()) {
    if (std::string failure = SaveReadImage(image, options, diskImage, keeper.States(), options.output);
        !failure.empty()) {
      TCliOutput::Error(failure);
      return ExitFailed;
    }
  }
  if (!outMap.empty() && !WriteMapfile(outMap, keeper.States(), mapError)) TCliOutput::Error(mapError);
  const bool digested = RecordDigests(options.output.empty() ? diskImage : options.output);
  return ReadResult(watch, keeper.States(), mapError, digested);
}

int CommandWrite(TFloppyImg& image, const TCliOutput& out, const std::string& path, const TDiskOptions& options) {
  // The disk gets the raw sector dump: a compressed or header-prefixed image is converted first.
  const int loaded = image.LoadImage(path);
  image.CloseImage();
  if (loaded == LoadNothing) {
    TCliOutput::Error(path, LoadFailure(image) + "; nothing written");
    return ExitFailed;
  }
  const std::string source = loaded > LoadedRaw ? image.TempImagePath : path;
  // An archive that recorded sectors as unreadable or missing gives the disk what it kept of them
  // (the bytes read with a data error, zeros for the missing): the user is told before it is written.
  if (loaded == LoadedArchiveImage) {
    const uint32_t notGood = static_cast<uint32_t>(image.ArchiveStates.size()) -
                             CountStates(image.ArchiveStates, SectorState::Good);
    if (notGood > 0)
      TCliOutput::Error(path, std::to_string(notGood) +
                                  " sectors are recorded in it as bad or missing: the disk gets the bytes it kept "
                                  "of them (zeros where it has none)");
  }
  // A device that is the image itself (under any name, a hard link too, or a loop device over it)
  // would be written with what is being read from it: a compressed image would become its own raw dump.
  const std::string device = DeviceName(options);
  const TFileId sourceId = FileIdOf(source);
  bool itself = false;
  for (const TFileId& target : {FileIdOf(device), LoopBackingFile(device)})
    itself = itself || target.Matches(image.LoadedFile) || target.Matches(sourceId);
  if (itself) {
    TCliOutput::Error(device, "is the image being written (or the file it was converted from); nothing written");
    return ExitFailed;
  }
  int error = 0;
  THandle file = OpenForReading(source, &error);
  if (file <= 0) {
    TCliOutput::Error(source, std::strerror(error));
    return ExitFailed;
  }
  TTransferWatch watch;
  watch.phase = "writing";
  Watch(image, out, options, watch);
  SectorStateRecorder states;
  image.SectorOutcomes = &states;
  const bool written = image.WriteDisk(file, 'A');
  image.SectorOutcomes = nullptr;
  watch.bar.Finish();
  const uint32_t wrote = CountStates(states.States(), SectorState::Written);

  TVerifyResult verify;
  if (written && options.verify) {
    watch.phase = "verifying";
    verify = VerifyWrite(image, file, 'A', states.States(), &states, [&](uint32_t sector, TSectorStatus status) {
      watch.bar.Clear();
      out.Line(VerifyErrorLine(sector, status, image.ErrorText(status)));
      return status == StatusOk || GoesOnAfterSectorError(status);
    });
    watch.bar.Finish();
    if (!verify.Opened && !image.LastDriveError.empty()) TCliOutput::Error(image.LastDriveError);
  }
  CloseHandle(file);

  // The window's rule: a sector that did not reach the disk, even one let pass, is no success;
  // nor is one that did not read back as written.
  const bool verified = options.verify && verify.Opened && verify.Verified == wrote;
  const bool succeeded = written && watch.failed.empty() && (!options.verify || verified);
  if (succeeded) {
    out.Line(options.verify ? "\xD0\xB4\xC5\xCC\xB3\xC9\xB9\xA6\xA3\xAC\xD0\xA3\xD1\xE9\xCE\xDE\xCE\xF3!"  // 写盘成功，校验无误!
                            : "\xD0\xB4\xC5\xCC\xB3\xC9\xB9\xA6!");                                   // 写盘成功!
  } else if ((!verify.Mismatch.empty() || !verify.Unreadable.empty()) && watch.failed.empty()) {
    std::string line = "\xD0\xB4\xC5\xCC\xCA\xA7\xB0\xDC!";  // 写盘失败!
    if (!verify.Mismatch.empty())
      line += " \xD0\xA3\xD1\xE9\xB2\xBB\xB7\xFB: \xC9\xC8\xC7\xF8" + SectorList(verify.Mismatch).substr(1) +  // 校验不符: 扇区
              " (" + std::to_string(verify.Mismatch.size()) + ")";
    if (!verify.Unreadable.empty())
      line += " \xCE\xDE\xB7\xA8\xB6\xC1\xBB\xD8: \xC9\xC8\xC7\xF8" + SectorList(verify.Unreadable).substr(1) +  // 无法读回: 扇区
              " (" + std::to_string(verify.Unreadable.size()) + ")";
    out.Line(line);
  } else {
    out.Line("\xD0\xB4\xC5\xCC\xCA\xA7\xB0\xDC!");  // 写盘失败!
  }
  if (!written && !image.LastDriveError.empty()) TCliOutput::Error(image.LastDriveError);
  std::string verifyText;
  if (written && options.verify)
    verifyText = "; verified " + std::to_string(verify.Verified) + ", " + std::to_string(verify.Mismatch.size()) +
                 " mismatched" + SectorList(verify.Mismatch) + "; " + std::to_string(verify.Unreadable.size()) +
                 " unreadable" + SectorList(verify.Unreadable);
  std::fprintf(stderr, "wrote %u sectors, %zu failed%s%s\n", wrote, watch.failed.size(), SectorList(watch.failed).c_str(),
               verifyText.c_str());
  return succeeded ? ExitOk : ExitFailed;
}

}  // namespace dravik
