// The rescue commands of dravik-cli: the damage report of an image and its map, the listing
// with damaged entries marked, and the sector map as a grid.
#pragma once

#include <string>
#include <vector>

#include "catalog/Digests.h"
#include "cli/CliOutput.h"
#include "session/FloppyImg.h"

namespace dravik {

struct TRescueOptions {
  std::string map;  // empty: the map beside the image (IMAGE.map)
  bool json = false;
  std::string image;  // map: the image the map describes; empty: MAP without ".map", when it exists
  std::vector<TDigestKind> digests;  // list: each file's digests beside its damage
};

int CommandDamage(TFloppyImg& image, const TCliOutput& out, const std::string& path, const TRescueOptions& options);
int CommandListDamaged(TFloppyImg& image, const TCliOutput& out, const std::string& path, const TRescueOptions& options);
// The map of options.map as a grid; its geometry from the boot sector of the image it describes
// when that was read good, else from its size. An archive image in place of the map gives the grid
// of the map beside it, else of the states it recorded.
int CommandMap(TFloppyImg& session, const TCliOutput& out, const TRescueOptions& options);

}  // namespace dravik
