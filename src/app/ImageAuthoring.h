// The window's two ways of building disks - a new blank image, files and folders added to the open
// one - kept apart from any toolkit so that every host of the window runs the same steps.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "author/Volume.h"

namespace dravik {

// Writes a blank image of the size (in KB, one of DiskFormats) at path, with a new volume serial
// and labelBytes (the 11 bytes CheckVolumeLabel gives, or empty for none). An existing file is
// replaced only when replace. Empty on success, else the reason in one line.
std::string MakeNewImage(const std::string& path, uint16_t sizeKb, const std::string& labelBytes, bool replace);

// What one dropped path became in the image.
struct TAddedSource {
  std::string Name;  // UTF-8: the last part of the dropped path
  bool IsFolder = false;
  uint32_t Files = 0;   // files in it, itself included when a file
  uint64_t Bytes = 0;   // their contents
};

struct TAddToImage {
  // Empty when every source went in; else the reason in one line (the damage, when the user did
  // not want to change a damaged image), and the image is as it was.
  std::string Error;
  std::vector<TAddedSource> Added;
};

// Adds the files and folders at sources (host paths) into the folder at folderPath (UTF-8 parts
// joined by "\", "" the root) of the raw image at imagePath, all or nothing. A damaged image is
// changed only when confirmDamage, given the damage in one line, says so (an image refused for any
// other reason is not asked about).
TAddToImage AddToImage(const std::string& imagePath, const std::vector<std::string>& sources,
                       const std::function<bool(const std::string& damage)>& confirmDamage,
                       const std::string& folderPath = {});

// One change of the raw image at imagePath: read whole and checked under the image's lock, edit
// made in memory (its error text ends the change), the new image put in place. The lock is not
// held while confirmDamage asks about a damaged image. Empty on success.
std::string ChangeImageFile(const std::string& imagePath, const std::function<std::string(TVolume& volume)>& edit,
                            const std::function<bool(const std::string& damage)>& confirmDamage);

}  // namespace dravik
