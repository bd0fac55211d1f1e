// The Linux file name of a name read from an image: UTF-8, never holding "/" or NUL, never a dot
// name, and different for every different name, whatever bytes the image holds.
#include "platform/FileName.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "platform/GbkText.h"

namespace dravik {

namespace {
std::string Escape(unsigned char byte) {
  char escaped[4];
  std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
  return escaped;
}

}  // namespace

std::string GbkToFileName(std::string_view gbk) {
  if (gbk == "." || gbk == "..") return gbk.size() == 1 ? "%2E" : "%2E%2E";
  // Where each escape of a byte that does not decode starts in the text.
  std::vector<size_t> escapes;
  const std::string text = GbkToUtf8(gbk, [&escapes](unsigned char bad, std::string& out) {
    escapes.push_back(out.size());
    out += Escape(bad);
  });
  const auto isHex = [&text](size_t i) { return i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); };
  std::string name;
  name.reserve(text.size());
  size_t nextEscape = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (nextEscape < escapes.size() && escapes[nextEscape] == i) {
      name.append(text, i, 3);
      i += 2;
      ++nextEscape;
      continue;
    }
    // Whatever follows in the result starts with "%" (an escape) or is the text itself, so a "%"
    // reads as an escape exactly when two hex digits of text follow it.
    const char c = text[i];
    if (c == '/' || c == '\0' || (c == '%' && isHex(i + 1) && isHex(i + 2)))
      name += Escape(static_cast<unsigned char>(c));
    else
      name += c;
  }
  return name;
}

}  // namespace dravik
