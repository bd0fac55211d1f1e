// Fuzz target: names read from an image as they become file names. The input is two names (the
// first byte says where the first ends); each file name must hold no "/" or NUL, be no dot name,
// read back to its own name, and differ from the other's whenever the names differ.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/FileName.h"
#include "platform/GbkText.h"

namespace {

int HexValue(char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10; }

// The reading of a file name that GbkToFileName promises: "%XX" is the byte XX, and any other
// character is text, back in GBK.
std::string ReadBack(const std::string& fileName) {
  std::string gbk;
  for (size_t i = 0; i < fileName.size();) {
    if (fileName[i] == '%' && i + 2 < fileName.size() && std::isxdigit(static_cast<unsigned char>(fileName[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(fileName[i + 2]))) {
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

void Check(const std::string& name, const std::string& fileName) {
  if (fileName.find('/') != std::string::npos || fileName.find('\0') != std::string::npos) std::abort();
  if (fileName == "." || fileName == "..") std::abort();
  if (ReadBack(fileName) != name) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t split = std::min<size_t>(data[0], rest.size());
  const std::string first(rest.substr(0, split));
  const std::string second(rest.substr(split));
  const std::string firstFile = dravik::GbkToFileName(first);
  const std::string secondFile = dravik::GbkToFileName(second);
  Check(first, firstFile);
  Check(second, secondFile);
  if ((first == second) != (firstFile == secondFile)) std::abort();
  return 0;
}
