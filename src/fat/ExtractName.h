// Which names of the tree extraction may write at all: a dot name or a name with a separator
// would reach outside its folder, whatever system the files are written on.
#pragma once

#include <string>

namespace dravik {

// False for "." and ".." and for a GBK name holding "\" or "/" (a 0x5C that is the second byte
// of a GBK character is part of that character, not a "\").
bool IsSafeName(const std::string& name);

}  // namespace dravik
