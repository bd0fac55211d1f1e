// Which names of the tree extraction may write at all: a dot name or a name with a separator
// would reach outside its folder, whatever system the files are written on.
#include "fat/ExtractName.h"

#include "platform/GbkText.h"

namespace dravik {

bool IsSafeName(const std::string& name) {
  if (name == "." || name == "..") return false;
  for (size_t i = 0; i < name.size(); i += GbkCharLength(name, i))
    if (GbkCharLength(name, i) == 1 && (name[i] == '\\' || name[i] == '/')) return false;
  return true;
}

}  // namespace dravik
