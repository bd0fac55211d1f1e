// What dravik-cli shows of a whole-disk transfer while it runs and after: the progress bar, the
// window's lines for failed sectors, the sectors that failed, and the summary on stderr.
#include "cli/TransferWatch.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "drive/BlockDeviceDrive.h"
#include "drive/SectorErrorLog.h"
#include "rescue/SectorStateRecorder.h"

namespace dravik {

void Watch(TFloppyImg& image, const TCliOutput& out, const TDiskOptions& options, TTransferWatch& watch) {
  // The lambda keeps its own copy of the device, so options need not outlive the session's drive
  // factory.
  const std::string device = options.device;
  image.MakeDrive = [device](uint32_t platformId) -> std::unique_ptr<TDriveBackend> {
    if (device.empty()) return DefaultDriveBackend(platformId);
    return std::make_unique<TBlockDeviceDrive>(device);
  };
  // watch is captured by reference and must outlive the transfer; phase and unit are read at each
  // event, so changing them between passes relabels the bar.
  image.DiskIOCallBack = [&watch](TFloppyImg*, int32_t pos, int32_t max, bool) {
    watch.bar.Show(pos, max, watch.phase, watch.unit);
  };
  image.OnErro = [&out, &watch](TFloppyImg*, uint32_t sector, uint32_t code, const std::string& text, bool& goOn) {
    // The bar's line is wiped first so that the error line is not printed over it; the next Show
    // draws the bar again.
    watch.bar.Clear();
    out.Line(SectorErrorLine(sector, code, text));
    watch.failed.push_back(sector);
    goOn = GoesOnAfterSectorError(code);
    // stoppedAt is set only when the rule ends the transfer, so it stays -1 after a transfer that
    // went on past every failure.
    if (!goOn) watch.stoppedAt = sector;
  };
}

std::string DeviceName(const TDiskOptions& options) { return options.device.empty() ? DrivePath('a') : options.device; }

std::string SectorList(const std::vector<uint32_t>& sectors) {
  std::string list;
  // The first sector is preceded by ": ", later ones by ", ": {5, 9} gives ": 5, 9"; an empty list
  // gives "", and 21 sectors give the first 20 then ", ...".
  for (size_t i = 0; i < sectors.size() && i < 20; ++i) list += (i ? ", " : ": ") + std::to_string(sectors[i]);
  if (sectors.size() > 20) list += ", ...";
  return list;
}

std::vector<uint32_t> StillFailed(const std::vector<uint32_t>& raised, const SectorStates& states) {
  std::vector<uint32_t> failed;
  std::set<uint32_t> seen;
  for (uint32_t s : raised) {
    // Only Good counts as recovered: a Repaired sector, or one past the end of states, stays
    // failed; seen keeps each sector once.
    const bool recovered = s < states.size() && states[s] == SectorState::Good;
    if (!recovered && seen.insert(s).second) failed.push_back(s);
  }
  std::sort(failed.begin(), failed.end());
  return failed;
}

void ReportRead(const TCliOutput& out, const std::vector<uint32_t>& failed, const SectorStates& states,
                const std::string& more) {
  std::vector<uint32_t> repaired;
  for (uint32_t sector : failed) {
    const bool wasRepaired = sector < states.size() && states[sector] == SectorState::Repaired;
    if (wasRepaired) repaired.push_back(sector);
    out.Line("Error: \xC9\xC8\xC7\xF8" + std::to_string(sector) +  // 扇区
             (wasRepaired ? " (repaired from the second FAT copy)" : ""));
  }
  std::string tail = repaired.empty() ? std::string() : "; " + std::to_string(repaired.size()) + " repaired" + SectorList(repaired);
  // N counts Good sectors only, so repaired sectors are not in it; more is appended after the
  // repaired part.
  std::fprintf(stderr, "read %u sectors, %zu failed%s%s%s\n", CountStates(states, SectorState::Good), failed.size(),
               SectorList(failed).c_str(), tail.c_str(), more.c_str());
}

}  // namespace dravik
