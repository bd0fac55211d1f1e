// The hash log of an image read from a disk: its digests in the tagged layout of the coreutils,
// "SHA256 (a.img) = ...", which md5sum -c, sha256sum -c and cksum -c check beside the image.
#pragma once

#include <string>
#include <vector>

#include "catalog/Digests.h"

namespace dravik {

// The log's name beside an image: IMAGE.hashes.
std::string HashLogPathFor(const std::string& imagePath);

// The lines of the log for a file of that name (as it lies beside the log, no folder), one per
// kind. A name with a backslash, a line feed or a carriage return is escaped as the coreutils do.
std::string HashLogText(const std::string& fileName, const std::vector<TDigestKind>& kinds,
                        const std::vector<std::string>& digests);

// Writes the log of the image at imagePath (digests in the order of kinds) as a new file put in
// the place of IMAGE.hashes, never through a link that stands there. Empty on success, else one
// line that names the file and the reason.
std::string WriteHashLog(const std::string& imagePath, const std::vector<TDigestKind>& kinds,
                         const std::vector<std::string>& digests);

}  // namespace dravik
