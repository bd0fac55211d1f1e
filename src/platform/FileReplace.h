// A file replaced whole: a new file created beside it under a name nobody else uses, then put in
// its place in one step, so that a reader finds the old version or the new one, never half of one.
#pragma once

#include <string>

#include "platform/FileHandle.h"

namespace dravik {

// Who may read a new file while it is written. A file that takes the place of one with its own
// permissions is made for its owner alone and given them once written, so that a private file's
// bytes are never open to others on the way; a file with no permissions to keep takes the usual ones.
enum class TNewFileAccess { OwnerOnly, Usual };

// Creates a new file beside path (its name plus ".new", the process and a counter), never through a
// link; the name is put in tempPath. FailedHandle, with error an errno value, when it cannot.
THandle CreateBeside(const std::string& path, std::string& tempPath, int& error, TNewFileAccess access);

// Closes the new file, then puts it in the place of path. False, with error an errno value, when
// either fails; the new file is removed then and path is left as it was.
bool ReplaceWithNew(THandle handle, const std::string& tempPath, const std::string& path, int& error);

// Closes and removes a new file that is not wanted after all.
void DiscardNew(THandle handle, const std::string& tempPath);

}  // namespace dravik
