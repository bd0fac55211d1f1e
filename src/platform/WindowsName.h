// File names that Windows would take for something else, made plain: reserved device names,
// names ending in a dot or a space, and characters that Windows gives a meaning or refuses.
#pragma once

#include <string>

namespace dravik {

// A UTF-8 name that Windows stores as a file of exactly that name. Each hazardous character
// becomes %XX: any of < > : " | ? * \\ / and control codes (":" would open an alternate stream),
// trailing dots and spaces (Windows drops them), and the last letter of a device name such as
// CON, NUL, COM1 or LPT1 (with or without an extension), so "CON.TXT" gives "CO%4E.TXT".
std::string WindowsSafeName(const std::string& name);

}  // namespace dravik
