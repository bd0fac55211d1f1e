// The JSON form of an image's format for `info --json`: the format's name and, for an archive
// file, what it states of itself and the counts of its bad, deleted and missing sectors.
#pragma once

#include <nlohmann/json.hpp>

#include "formats/ArchiveImage.h"

namespace dravik {

// The name of the format a load gave: "raw", "compressed track image", "header image" or the archive's.
const char* LoadedFormatName(int loadResult, const TArchiveFacts& facts);

// The archive's facts as an object (texts as UTF-8); null for an image of no archive format.
nlohmann::json ArchiveJson(const TArchiveFacts& facts);

}  // namespace dravik
