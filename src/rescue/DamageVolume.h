// The volume as the damage report reads it from an image and its map: the layout told by a FAT's
// media byte where sector 0 is not good, a first-FAT sector taken from the second copy where it is.
#pragma once

#include <string>

#include "rescue/DamageReport.h"
#include "session/FloppyImg.h"

namespace dravik {

// Finds the damage of the image loaded into Image, whose file is still open (ImageHandle), by the
// sectors' States (the medium's). Where sector 0 is not good, the boot parameters in the image are
// not the disk's: the layout is that of the standard format of the medium's size whose media byte
// starts a good FAT copy, or not known. Where a first-FAT sector is not good and its second copy
// is, the second copy is followed. When either changes the volume, Image's boot parameters, FAT
// and tree become the ones the report followed (the tree is empty when the layout is not known),
// so that a listing beside the report shows the same volume.
TDamageReport FindDamageOnVolume(TFloppyImg& Image, const SectorStates& States);

// Loads the raw image at Path into Image and finds its damage as FindDamageOnVolume does, then
// closes the file. An image whose sector 0 was not read is of no format LoadImage knows, yet its
// FATs can still tell the layout; false only where no report can be made (no file, or a file of
// no known format whose sector 0 the States call good).
bool FindDamageOfImageFile(TFloppyImg& Image, const std::string& Path, const SectorStates& States,
                           TDamageReport& Report);

}  // namespace dravik
