// Fuzz target: names read from an image as they become file names (LinuxFileName and
// WindowsFileName). The input is two names (the first byte says where the first ends); each Linux
// file name must hold no "/" or NUL, be no dot name, fit a Linux name, read back to its own name
// unless it had to be shortened, and differ from the other's whenever the names differ; the
// Windows file names must hold none of the characters Windows refuses and differ, whatever the
// case of their letters, unless the names differ only in the case of their own letters.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fat/ExtractName.h"
#include "platform/GbkText.h"

namespace {

int HexValue(char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10; }

bool IsHex(const std::string& s, size_t i) { return i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])); }

// The reading of a file name that LinuxFileName promises: "%XX" is the byte XX, and any other
// character is text, back in GBK.
std::string ReadBack(const std::string& fileName) {
  std::string gbk;
  for (size_t i = 0; i < fileName.size();) {
    if (fileName[i] == '%' && IsHex(fileName, i + 1) && IsHex(fileName, i + 2)) {
      gbk += static_cast<char>(HexValue(fileName[i + 1]) * 16 + HexValue(fileName[i + 2]));
      i += 3;
      continue;
    }
    size_t n = 1;
    while (i + n < fileName.size() && (static_cast<unsigned char>(fileName[i + n]) & 0xC0) == 0x80) ++n;
    gbk += dravik::Utf8ToGbk(std::string_view(fileName).substr(i, n));
    i += n;
  }
  return gbk;
}

// A shortened name ends with "~", 16 hex digits and the extension kept, if any (up to 32 bytes,
// which may hold a "~" of their own).
bool LooksShortened(const std::string& fileName) {
  for (size_t tag = fileName.size() >= 49 ? fileName.size() - 49 : 0; tag + 17 <= fileName.size(); ++tag) {
    if (fileName[tag] != '~') continue;
    bool hex = true;
    for (size_t i = tag + 1; i < tag + 17; ++i) hex = hex && IsHex(fileName, i);
    if (hex && (tag + 17 == fileName.size() || fileName[tag + 17] == '.')) return true;
  }
  return false;
}

void Check(const std::string& name, const std::string& fileName) {
  if (fileName.find('/') != std::string::npos || fileName.find('\0') != std::string::npos) std::abort();
  if (fileName == "." || fileName == "..") std::abort();
  if (fileName.empty() != name.empty() || fileName.size() > dravik::MaxFileNameBytes) std::abort();
  if (ReadBack(fileName) == name) return;
  // Every byte of a name gives at least one byte of its file name, and at most three.
  if (name.size() * 3 <= dravik::MaxFileNameBytes || !LooksShortened(fileName)) std::abort();
}

char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A name with its letters in one case, the letters that stand as characters of their own only,
// not the second bytes of GBK characters.
std::string FoldGbkLetters(const std::string& gbk) {
  std::string folded = gbk;
  for (size_t i = 0, length; i < folded.size(); i += length) {
    length = dravik::GbkCharLength(gbk, i);
    if (length == 1) folded[i] = FoldCase(folded[i]);
  }
  return folded;
}

std::string FoldAscii(std::string text) {
  for (char& c : text) c = FoldCase(c);
  return text;
}

void CheckWindows(const std::string& name, const std::string& fileName) {
  for (const char c : fileName)
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"|?*\\/").find(c) != std::string_view::npos)
      std::abort();
  // Windows counts a name's length in UTF-16 units, not in bytes.
  if (fileName.empty() != name.empty() || dravik::Utf16Units(fileName) > dravik::MaxFileNameUnits) std::abort();
  if (!fileName.empty() && (fileName.back() == '.' || fileName.back() == ' ')) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t split = std::min<size_t>(data[0], rest.size());
  const std::string first(rest.substr(0, split));
  const std::string second(rest.substr(split));
  const std::string firstFile = dravik::LinuxFileName(first);
  const std::string secondFile = dravik::LinuxFileName(second);
  Check(first, firstFile);
  Check(second, secondFile);
  if ((first == second) != (firstFile == secondFile)) std::abort();

  const std::string firstWindows = dravik::WindowsFileName(first);
  const std::string secondWindows = dravik::WindowsFileName(second);
  CheckWindows(first, firstWindows);
  CheckWindows(second, secondWindows);
  if (FoldGbkLetters(first) != FoldGbkLetters(second) && FoldAscii(firstWindows) == FoldAscii(secondWindows))
    std::abort();
  return 0;
}
