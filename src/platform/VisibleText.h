// Names and paths made safe to print: the control characters of a text shown as visible escapes,
// so that a name can neither drive the terminal nor break one line of output into several.
#pragma once

#include <string>
#include <string_view>

namespace dravik {

// Each byte below 0x20 and the byte 0x7F becomes "\xHH" (two upper-case hex digits); every other
// byte stays. In GBK and in UTF-8 these bytes are never part of a longer character, so the text
// may be in either.
std::string VisibleControls(std::string_view text);
// The same in place, for the bytes of text from position from on.
void MakeControlsVisible(std::string& text, size_t from);

}  // namespace dravik
