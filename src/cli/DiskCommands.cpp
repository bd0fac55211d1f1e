// The floppy commands of dravik-cli: read the whole disk into the working folder and report it
// as the window does, and write an image onto the disk, each with progress and a summary.
#include "cli/DiskCommands.h"

#include <sys/stat.h>

#include <cstdio>

#include "cli/CountingDrive.h"
#include "cli/ProgressBar.h"
#include "drive/BlockDeviceDrive.h"
#include "drive/SectorErrorLog.h"
#include "platform/FileCopy.h"
#include "platform/SameFile.h"
#include "rescue/SectorStateRecorder.h"
#include "session/OpenImageLog.h"

namespace dravik {

namespace {
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;

// What a transfer reports while it runs, and what it counted.
struct TTransferWatch {
  TProgressBar bar;
  uint64_t moved = 0;
  std::vector<uint32_t> failed;
  int64_t stoppedAt = -1;  // the sector whose failure ended the transfer
  SectorStateRecorder states;
};

void Watch(TFloppyImg& image, const TCliOutput& out, const TDiskOptions& options, TTransferWatch& watch) {
  const std::string device = options.device;
  image.MakeDrive = [device, &watch](uint32_t platformId) -> std::unique_ptr<TDriveBackend> {
    std::unique_ptr<TDriveBackend> inner =
        device.empty() ? DefaultDriveBackend(platformId) : std::make_unique<TBlockDeviceDrive>(device);
    return std::make_unique<TCountingDrive>(std::move(inner), watch.moved);
  };
  image.DiskIOCallBack = [&watch](TFloppyImg*, int32_t pos, int32_t max, bool read) { watch.bar.Show(pos, max, read); };
  image.OnErro = [&out, &watch](TFloppyImg*, uint32_t sector, uint32_t code, const std::string& text, bool& goOn) {
    watch.bar.Clear();
    out.Line(SectorErrorLine(sector, code, text));
    watch.failed.push_back(sector);
    goOn = GoesOnAfterSectorError(code);
    if (!goOn) watch.stoppedAt = sector;
  };
  image.SectorOutcomes = &watch.states;
}

std::string SectorList(const std::vector<uint32_t>& sectors) {
  std::string list;
  for (size_t i = 0; i < sectors.size() && i < 20; ++i) list += (i ? ", " : ": ") + std::to_string(sectors[i]);
  if (sectors.size() > 20) list += ", ...";
  return list;
}

void Summary(const char* verb, uint64_t moved, const std::vector<uint32_t>& failed, const std::string& more = {}) {
  std::fprintf(stderr, "%s %llu sectors, %zu failed%s%s\n", verb, static_cast<unsigned long long>(moved), failed.size(),
               SectorList(failed).c_str(), more.c_str());
}

std::string DeviceName(const TDiskOptions& options) {
  return options.device.empty() ? DrivePath('a') : options.device;
}
}  // namespace

int CommandRead(TFloppyImg& image, const TCliOutput& out, const TDiskOptions& options) {
  // Whether the output may be written is known before the drive is touched.
  struct stat st {};
  const std::string workImage = image.WorkDir + "/a.img";
  if (!options.output.empty() && IsSameFile(options.output, workImage)) {
    TCliOutput::Error(options.output, "is the working folder's image, which the read replaces; choose another name");
    return ExitFailed;
  }
  if (!options.output.empty() && !options.force && lstat(options.output.c_str(), &st) == 0) {
    TCliOutput::Error(options.output, "already exists (--force replaces it)");
    return ExitFailed;
  }

  TTransferWatch watch;
  Watch(image, out, options, watch);
  THandle file = NoHandle;
  const bool read = image.ReadDisk(file, 'a');
  CloseHandle(file);
  watch.bar.Finish();
  if (!read) {
    out.Line("\xC8\xED\xC5\xCC\xB6\xC1\xC8\xA1\xCA\xA7\xB0\xDC\xA3\xAC\xC7\xEB\xBC\xEC\xB2\xE9\xCA\xC7\xB7\xF1\xC6\xE4"
             "\xCB\xFB\xBD\xF8\xB3\xCC\xD4\xDA\xB7\xC3\xCE\xCA\xC8\xED\xC5\xCC\xA3\xA1");  // 软盘读取失败，请检查是否其他进程在访问软盘！
    TCliOutput::Error(image.LastDriveError.empty() ? "drive A: nothing could be read" : image.LastDriveError);
    return ExitFailed;
  }
  // Opening may convert and name another file: the disk image is the one just read.
  const std::string diskImage = image.TempImagePath;
  image.TestInfo = [&out](TFloppyImg*, const std::string& line) { out.Line(line); };
  std::string imagePath;
  OpenImageWithLog(image, diskImage, imagePath, [&out](const std::string& line) { out.Line(line); });
  // The sectors that failed are named again after the listing, where they are not lost; a first
  // FAT sector taken from the second copy holds the disk's data all the same.
  const SectorStates& states = watch.states.States();
  std::vector<uint32_t> repaired;
  for (uint32_t sector : watch.failed) {
    const bool wasRepaired = sector < states.size() && states[sector] == SectorState::Repaired;
    if (wasRepaired) repaired.push_back(sector);
    out.Line("Error: \xC9\xC8\xC7\xF8" + std::to_string(sector) +  // 扇区
             (wasRepaired ? " (repaired from the second FAT copy)" : ""));
  }
  const uint64_t imageSectors =
      stat(diskImage.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) / SectorSize : 0;
  if (watch.stoppedAt >= 0) {
    TCliOutput::Error(DeviceName(options), "the read stopped at sector " + std::to_string(watch.stoppedAt) +
                                               "; the image holds " + std::to_string(imageSectors) + " sectors");
  } else {
    out.Line("Floppy disk read success!");
  }
  Summary("read", CountStates(states, SectorState::Good), watch.failed,
          repaired.empty() ? std::string() : "; " + std::to_string(repaired.size()) + " repaired" + SectorList(repaired));

  if (!options.output.empty()) {
    if (std::string failure = CopyImageFile(diskImage, options.output); !failure.empty()) {
      TCliOutput::Error(failure);
      return ExitFailed;
    }
  }
  return watch.failed.empty() ? ExitOk : ExitFailed;
}

int CommandWrite(TFloppyImg& image, const TCliOutput& out, const std::string& path, const TDiskOptions& options) {
  // The disk gets the raw sector dump: a compressed or header-prefixed image is converted first.
  const int loaded = image.LoadImage(path);
  image.CloseImage();
  if (loaded == LoadNothing) {
    TCliOutput::Error(path, image.LastOpenError != 0 ? std::strerror(image.LastOpenError)
                                                     : "not a floppy image of a known format; nothing written");
    return ExitFailed;
  }
  const std::string source = loaded > LoadedRaw ? image.TempImagePath : path;
  int error = 0;
  THandle file = OpenForReading(source, &error);
  if (file <= 0) {
    TCliOutput::Error(source, std::strerror(error));
    return ExitFailed;
  }
  TTransferWatch watch;
  Watch(image, out, options, watch);
  const bool written = image.WriteDisk(file, 'A');
  CloseHandle(file);
  watch.bar.Finish();
  // The window's rule: a sector that did not reach the disk, even one let pass, is no success.
  const bool succeeded = written && watch.failed.empty();
  out.Line(succeeded ? "\xD0\xB4\xC5\xCC\xB3\xC9\xB9\xA6!" : "\xD0\xB4\xC5\xCC\xCA\xA7\xB0\xDC!");  // 写盘成功! / 写盘失败!
  if (!written && !image.LastDriveError.empty()) TCliOutput::Error(image.LastDriveError);
  Summary("wrote", watch.moved, watch.failed);
  return succeeded ? ExitOk : ExitFailed;
}

}  // namespace dravik
