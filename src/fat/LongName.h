// Long names read from their run of directory entries: the UTF-16 units of one entry, and the
// name in GBK as the tree keeps it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dravik {

class TFloppyImg;

// Adds the name units of one long-name entry to units, the end of the name (0) and the filling
// after it (0xFFFF) left out.
void AppendLongNameUnits(std::u16string& units, const uint8_t* entry);

// A long name whose every character GBK holds, in GBK; empty when one of them has no GBK code
// (a Korean syllable, an emoji), so that the 8.3 name, unique in its folder, names the file as a
// GBK system shows it. Dropping those characters instead made names collide and files vanish.
std::string LongNameGbk(const TFloppyImg& image, std::u16string_view units);

}  // namespace dravik
