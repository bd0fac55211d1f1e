// The image file of a change as the system sees it: what a path names without following a link,
// and a new file given the old one's permissions and put on the medium before it takes a name.
#pragma once

#include <string>

#include "platform/FileHandle.h"

namespace dravik {

enum class TPathKind { Missing, RegularFile, Folder, SymbolicLink, Other, Unknown };

// What path names itself (a link is not followed). Unknown when the system cannot tell (no
// permission to look): an open then gives the reason.
TPathKind PathKindOf(const std::string& path);

// Whether the open file's write permission is off for everyone: a file the user made read-only is
// not changed, also where the system would let the administrator write it anyway.
bool IsWriteProtected(THandle file);

// Gives fresh the permission bits of original and puts fresh's bytes on the medium. False, with
// error an errno value, when either fails.
bool KeepModeAndFlush(THandle original, THandle fresh, int& error);

// Puts the bytes of fresh on the medium. False, with error an errno value, when that fails.
bool FlushToMedium(THandle fresh, int& error);

// Closes a new file made by CreateBeside and gives it the name path, which must not exist: a
// name taken meanwhile is never replaced (EEXIST). False, with error an errno value, when it
// fails; the new file is removed then.
bool PlaceNew(THandle handle, const std::string& tempPath, const std::string& path, int& error);

}  // namespace dravik
