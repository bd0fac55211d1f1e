// The working folder "~DiskImage~" in the user's temporary folder, which holds disk images read
// from a drive and converted images. A shared /tmp is open to every user, so it is checked first.
#pragma once

#include <string>

namespace dravik {

struct TWorkFolder {
  std::string Path;   // without a trailing separator
  std::string Error;  // empty when the folder is ready for use
};

// $TMPDIR (else /tmp) + "/~DiskImage~", created with mode 0700 when missing. Refused when it is a
// symbolic link or not a folder; when another user owns it (a folder, file or link), "~DiskImage~-UID"
// beside it is used instead (checked the same way): files we create there must stay ours. When
// that name is another user's too, "dravik/~DiskImage~" in the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache). A folder of our own that others can write to is made private
// (0700) again.
TWorkFolder PrepareWorkFolder();

// A file of the working folder, joined with the system's own separator ("\" on Windows), so that
// the path reads as one when it is shown.
std::string InWorkFolder(const std::string& workFolder, const std::string& name);

}  // namespace dravik
