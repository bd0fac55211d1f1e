// The lock that a whole-disk read holds on the working folder from its first sector to its last
// copy: two reads at once would otherwise replace each other's image under the one name.
#pragma once

#include <string>

#include "platform/FileHandle.h"

namespace dravik {

// Locks the working folder Folder for one read through a lock file inside it. With Wait, blocks
// until another read lets go; without, fails at once with EWOULDBLOCK while another read holds it.
// Returns the handle that holds the lock (CloseHandle lets go; so does the end of the process), or
// FailedHandle with *error set.
THandle LockWorkFolder(const std::string& Folder, bool Wait, int* error);

}  // namespace dravik
