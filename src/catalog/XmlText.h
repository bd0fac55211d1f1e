// Text put into an XML 1.0 document: markup characters as entities, and what XML 1.0 cannot hold
// (control characters, bytes that are not UTF-8) as visible escapes that read back unambiguously.
#pragma once

#include <string>
#include <string_view>

namespace dravik {

// The text for element content and attribute values. "&", "<", ">", "\"" and "'" become
// entities. Every control character U+0000..U+001F (tab, line feed and carriage return too, which
// a parser would otherwise normalise away), a byte that does not begin valid UTF-8, and the
// backslash itself become "\xHH" with the byte in upper-case hexadecimal; nothing else changes.
std::string XmlText(std::string_view utf8);

}  // namespace dravik
