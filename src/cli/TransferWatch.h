// What dravik-cli shows of a whole-disk transfer while it runs and after: the progress bar, the
// window's lines for failed sectors, the sectors that failed, and the summary on stderr.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/CliOutput.h"
#include "cli/DiskCommands.h"
#include "cli/ProgressBar.h"
#include "rescue/SectorState.h"
#include "session/FloppyImg.h"

namespace dravik {

struct TTransferWatch {
  TProgressBar bar;
  const char* phase = "reading";  // the bar's label
  const char* unit = "chunks";
  std::vector<uint32_t> failed;   // every sector raised through OnErro, in order
  int64_t stoppedAt = -1;         // the sector whose failure ended the transfer
};

// Hooks the session's drive factory (the device of the options), progress and error events to
// the watch; the window's rule decides whether a transfer goes on after a failed sector.
void Watch(TFloppyImg& image, const TCliOutput& out, const TDiskOptions& options, TTransferWatch& watch);

// The device a drive letter of the options stands for, for messages.
std::string DeviceName(const TDiskOptions& options);

// ": 1, 2, 3" for the first twenty sectors, then ", ...".
std::string SectorList(const std::vector<uint32_t>& sectors);

// After a read: the sectors raised as failed that the image still does not hold as the disk has
// them, in order and once each; a first FAT sector taken from the second copy stays in the list.
std::vector<uint32_t> StillFailed(const std::vector<uint32_t>& raised, const SectorStates& states);

// The failed sectors named again after the listing ("Error: 扇区N", repaired ones marked), then
// the summary "read N sectors, F failed: ...[; R repaired: ...]" on stderr (plus `more`).
void ReportRead(const TCliOutput& out, const std::vector<uint32_t>& failed, const SectorStates& states,
                const std::string& more);

}  // namespace dravik
