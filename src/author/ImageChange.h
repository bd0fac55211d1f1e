// An image file changed all or nothing: read whole and checked, changed in memory, then written as
// a new file beside it that takes its place in one rename, with its mode kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "author/Volume.h"
#include "platform/SameFile.h"

namespace dravik {

// Reads the raw image at path for a change. Refused, with the reason: a file that is not a raw
// image (a compressed or header-prefixed image: "save it as a raw image first"), a symbolic link,
// a file of another user's, a volume that OpenVolume refuses, and unless force, a damaged volume
// (FindVolumeDamage) or one whose ddrescue map in the working folder has sectors not read good.
// Empty on success; loaded then tells which file was read.
std::string LoadImageForChange(const std::string& path, bool force, TVolume& volume, TFileId& loaded);

// Writes the changed volume in the place of the image at path (a new file renamed over it, mode
// kept), provided path still names the file loaded: a file put there meanwhile is not replaced.
// The image is as it was when this fails. Empty on success.
std::string CommitImageChange(const std::string& path, const TVolume& volume, const TFileId& loaded);

// Creates a new image file at path holding bytes. An existing file is an error unless force, and
// replaced then only as a change would be (not a write-protected one; its mode kept); a symbolic
// link is never written through. Empty on success.
std::string CreateImageFile(const std::string& path, const std::vector<uint8_t>& bytes, bool force);

}  // namespace dravik
