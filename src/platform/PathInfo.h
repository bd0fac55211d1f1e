// What a path names, asked without opening it for reading or writing: whether anything is there
// (a dangling link counts), whether it is a folder, and the size of a file.
#pragma once

#include <cstdint>
#include <string>

namespace dravik {

// True when the name exists, even as a link that leads nowhere.
bool PathExists(const std::string& path);

// True when the path leads to a folder.
bool IsFolder(const std::string& path);

// Size in bytes of the file the path leads to, or -1.
int64_t FileSizeAt(const std::string& path);

}  // namespace dravik
