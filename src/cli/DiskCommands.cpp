// The floppy commands of dravik-cli: read the whole disk into the working folder and report it
// as the window does, and write an image onto the disk, each with progress and a summary.
#include "cli/DiskCommands.h"

#include <cstdio>

#include "cli/CountingDrive.h"
#include "cli/ProgressBar.h"
#include "drive/SectorErrorLog.h"
#include "platform/FileCopy.h"
#include "platform/PathInfo.h"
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
};

void Watch(TFloppyImg& image, const TCliOutput& out, const TDiskOptions& options, TTransferWatch& watch) {
  const std::string device = options.device;
  image.MakeDrive = [device, &watch](uint32_t platformId) -> std::unique_ptr<TDriveBackend> {
    std::unique_ptr<TDriveBackend> inner =
        device.empty() ? DefaultDriveBackend(platformId) : DeviceDriveBackend(device);
    return std::make_unique<TCountingDrive>(std::move(inner), watch.moved);
  };
  image.DiskIOCallBack = [&watch](TFloppyImg*, int32_t pos, int32_t max, bool read) { watch.bar.Show(pos, max, read); };
  image.OnErro = [&out, &watch](TFloppyImg*, uint32_t sector, uint32_t code, const std::string& text, bool& goOn) {
    watch.bar.Clear();
    out.Line(SectorErrorLine(sector, code, text));
    watch.failed.push_back(sector);
    goOn = GoesOnAfterSectorError(code);
  };
}

void Summary(const char* verb, uint64_t moved, const std::vector<uint32_t>& failed) {
  std::string list;
  for (size_t i = 0; i < failed.size() && i < 20; ++i) list += (i ? ", " : ": ") + std::to_string(failed[i]);
  if (failed.size() > 20) list += ", ...";
  std::fprintf(stderr, "%s %llu sectors, %zu failed%s\n", verb, static_cast<unsigned long long>(moved), failed.size(),
               list.c_str());
}
}  // namespace

int CommandRead(TFloppyImg& image, const TCliOutput& out, const TDiskOptions& options) {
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
  image.TestInfo = [&out](TFloppyImg*, const std::string& line) { out.Line(line); };
  std::string imagePath;
  OpenImageWithLog(image, image.TempImagePath, imagePath, [&out](const std::string& line) { out.Line(line); });
  // The sectors that stayed bad are named again after the listing, where they are not lost.
  for (uint32_t sector : watch.failed) out.Line("Error: \xC9\xC8\xC7\xF8" + std::to_string(sector));  // 扇区
  out.Line("Floppy disk read success!");
  const int64_t imageBytes = FileSizeAt(imagePath);
  const uint64_t sectors = imageBytes > 0 ? static_cast<uint64_t>(imageBytes) / SectorSize : 0;
  Summary("read", sectors - std::min<uint64_t>(sectors, watch.failed.size()), watch.failed);

  if (!options.output.empty()) {
    if (!options.force && PathExists(options.output)) {
      TCliOutput::Error(options.output, "already exists (--force replaces it)");
      return ExitFailed;
    }
    if (std::string failure = CopyImageFile(imagePath, options.output); !failure.empty()) {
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
  out.Line(written ? "\xD0\xB4\xC5\xCC\xB3\xC9\xB9\xA6!" : "\xD0\xB4\xC5\xCC\xCA\xA7\xB0\xDC!");  // 写盘成功! / 写盘失败!
  if (!written && !image.LastDriveError.empty()) TCliOutput::Error(image.LastDriveError);
  Summary("wrote", watch.moved, watch.failed);
  return written && watch.failed.empty() ? ExitOk : ExitFailed;
}

}  // namespace dravik
