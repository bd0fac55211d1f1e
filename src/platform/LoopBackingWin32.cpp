// The file behind a loop device: Windows has no loop devices, so no path stands on a file this way.
#include "platform/LoopBacking.h"

namespace dravik {

TFileId LoopBackingFile(const std::string&) { return {}; }

}  // namespace dravik
