// The digests that dravik-cli shows: each file's in the listing (columns after the line, fields of
// the JSON nodes) and the whole image's in info --json.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "catalog/Digests.h"
#include "cli/CliOutput.h"
#include "session/FloppyImg.h"

namespace dravik {

// The kinds of "md5,sha1,sha256" (any of them, in the order given); false, with the word that is
// none of them in wrong, for anything else.
bool ParseDigestList(const std::string& text, std::vector<TDigestKind>& kinds, std::string& wrong);

// The listing of path with each file's digests of kinds: after its line, or as fields of its node.
int CommandListHashed(TFloppyImg& image, const TCliOutput& out, const std::string& path, bool json,
                      const std::vector<TDigestKind>& kinds);

// {"md5": ..., "sha1": ..., "sha256": ...} of the digests in the order of kinds.
nlohmann::json DigestsJson(const std::vector<TDigestKind>& kinds, const std::vector<std::string>& digests);

}  // namespace dravik
