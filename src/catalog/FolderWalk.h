// The files a catalogue run looks at: those named, and every regular file below the folders
// named, each folder and file once however many links reach it, in a fixed order.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace dravik {

struct TCandidate {
  std::string Path;
  bool Named = false;  // given on the command line: recorded even when it is no image
};

// Walks roots (made absolute) depth first, the entries of each folder in the order of their name bytes. Symbolic
// links are followed; a folder met again (a link loop) and what cannot be read are reported
// through warn and passed over. Only regular files become candidates (a FIFO would block a read).
// Returns false when a root itself could not be found or read.
bool FindCandidates(const std::vector<std::string>& roots, std::vector<TCandidate>& candidates,
                    const std::function<void(const std::string& what, const std::string& why)>& warn);

}  // namespace dravik
