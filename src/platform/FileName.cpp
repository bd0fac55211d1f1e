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
  // The name as pieces: the escapes of bytes that do not decode, and the bytes of decoded text.
  struct TPiece {
    std::string bytes;
    bool escape;
  };
  std::vector<TPiece> pieces;
  const auto addText = [&pieces](const std::string& text) {
    for (char c : text) pieces.push_back({std::string(1, c), false});
  };
  std::string text = GbkToUtf8(gbk, [&](unsigned char bad, std::string& out) {
    addText(out);
    out.clear();
    pieces.push_back({Escape(bad), true});
  });
  addText(text);

  // Built from the end, reversed, so that a "%" sees what follows it in the result.
  std::string reversed;
  const auto hexFollows = [&reversed] {
    const size_t n = reversed.size();
    return n >= 2 && std::isxdigit(static_cast<unsigned char>(reversed[n - 1])) &&
           std::isxdigit(static_cast<unsigned char>(reversed[n - 2]));
  };
  for (size_t i = pieces.size(); i-- > 0;) {
    std::string piece = std::move(pieces[i].bytes);
    const char c = piece[0];
    if (!pieces[i].escape && (c == '/' || c == '\0' || (c == '%' && hexFollows())))
      piece = Escape(static_cast<unsigned char>(c));
    reversed.append(piece.rbegin(), piece.rend());
  }
  return std::string(reversed.rbegin(), reversed.rend());
}

}  // namespace dravik
