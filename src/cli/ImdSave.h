// Saving an image as an ImageDisk file: the sector states it is written with (a map beside the
// image, else the archive's own) and the new file put in place of OUT only once written whole.
#pragma once

#include <string>

#include "rescue/SectorState.h"
#include "session/FloppyImg.h"

namespace dravik {

// Whether a file name asks for ImageDisk (ends in ".imd", any case).
bool IsImdName(const std::string& path);

// The states an image's IMD is written with: its map (IMAGE.map) when there is one that fits,
// else the states of the archive just loaded, else none (every sector good). False with error
// when a map is there but cannot be read.
bool StatesForImd(const TFloppyImg& image, const std::string& path, uint32_t sectors, SectorStates& states,
                  std::string& error);

// Writes the raw dump that source has open (sourceName in reports; of `boot`'s geometry, or the
// archive's) as an IMD file at out, with the states; its comment names Dravik and shownSource.
// Empty on success, else one line naming the file and the reason; out is then as it was.
std::string SaveImdFile(THandle source, const std::string& sourceName, const std::string& shownSource,
                        const TBootParams& boot, const TArchiveFacts& archive, const SectorStates& states,
                        const std::string& out);

}  // namespace dravik
