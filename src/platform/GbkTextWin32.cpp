// GBK <-> UTF-8 on Windows through code page 936, the system's own GBK: names and texts inside
// are GBK byte strings; the console, JSON and wide file names want Unicode.
#include "platform/GbkText.h"

#include <cstdio>

#include "platform/WidePath.h"

namespace dravik {

namespace {
constexpr UINT GbkCodePage = 936;

// Code page 936 gives the user-defined areas of GBK (and a few unassigned pairs) characters of
// the private use area, which mean nothing on another machine; iconv's GBK, which the Linux
// build uses, refuses them. They are shown as bytes on both, so that both list the same names.
bool IsPrivateUse(const wchar_t* units, int count) {
  for (int i = 0; i < count; ++i)
    if (units[i] >= 0xE000 && units[i] <= 0xF8FF) return true;
  return false;
}
}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
  // Character by character, so that one byte that does not decode costs only itself.
  std::wstring wide;
  std::string out;
  for (size_t i = 0; i < gbk.size();) {
    const size_t length = GbkCharLength(gbk, i);
    wchar_t unit[2];
    const int got =
        MultiByteToWideChar(GbkCodePage, MB_ERR_INVALID_CHARS, gbk.data() + i, static_cast<int>(length), unit, 2);
    if (got > 0 && !IsPrivateUse(unit, got)) {
      wide.append(unit, static_cast<size_t>(got));
      i += length;
      continue;
    }
    out += WideToUtf8(wide);
    wide.clear();
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(gbk[i]));
    out += escaped;
    ++i;
  }
  return out + WideToUtf8(wide);
}

void AppendUtf8OfGbk(std::string& out, std::string_view gbk) { out += GbkToUtf8(gbk); }

std::string Utf8ToGbk(std::string_view utf8) {
  // One character at a time: a character outside the BMP is two UTF-16 units but one "?".
  const std::wstring wide = Utf8ToWide(utf8);
  std::string gbk;
  for (size_t i = 0; i < wide.size();) {
    const bool pair = i + 1 < wide.size() && IS_HIGH_SURROGATE(wide[i]) && IS_LOW_SURROGATE(wide[i + 1]);
    const int units = pair ? 2 : 1;
    char bytes[8];
    BOOL defaulted = FALSE;
    const int length = WideCharToMultiByte(GbkCodePage, 0, wide.data() + i, units, bytes, sizeof bytes, nullptr,
                                           &defaulted);
    if (length <= 0 || defaulted)
      gbk += '?';
    else
      gbk.append(bytes, static_cast<size_t>(length));
    i += static_cast<size_t>(units);
  }
  return gbk;
}

}  // namespace dravik
