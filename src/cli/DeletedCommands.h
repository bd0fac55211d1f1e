// The commands of dravik-cli for deleted files: list --deleted (lines or JSON with byte runs)
// and recover, which writes them into a folder by extraction's rules.
#pragma once

#include <string>
#include <vector>

#include "cli/CliOutput.h"
#include "session/FloppyImg.h"

namespace dravik {

int CommandListDeleted(TFloppyImg& image, const TCliOutput& out, const std::string& path, bool json);

// paths: as list --deleted prints them; none recovers every deleted file and folder.
int CommandRecover(TFloppyImg& image, const std::string& path, const std::string& folder,
                   const std::vector<std::string>& paths, bool skipAllocated);

}  // namespace dravik
