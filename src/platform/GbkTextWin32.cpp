// GBK <-> UTF-8 on Windows through code page 936, the system's own GBK: names and texts inside
// are GBK byte strings; the console, JSON and wide file names want Unicode.
#include "platform/GbkText.h"

#include <cstdio>

#include "platform/WidePath.h"

namespace dravik {

namespace {
constexpr UINT GbkCodePage = 936;
}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
  // Character by character, so that one byte that does not decode costs only itself.
  std::wstring wide;
  std::string out;
  for (size_t i = 0; i < gbk.size();) {
    const size_t length = GbkCharLength(gbk, i);
    wchar_t unit[2];
    const unsigned char lead = static_cast<unsigned char>(gbk[i]);
    // Code page 936 reads 0x80 as the euro sign; GBK has no such byte.
    const int got = lead == 0x80 ? 0
                                 : MultiByteToWideChar(GbkCodePage, MB_ERR_INVALID_CHARS, gbk.data() + i,
                                                       static_cast<int>(length), unit, 2);
    if (got > 0) {
      wide.append(unit, static_cast<size_t>(got));
      i += length;
      continue;
    }
    out += WideToUtf8(wide);
    wide.clear();
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", lead);
    out += escaped;
    ++i;
  }
  return out + WideToUtf8(wide);
}

std::string Utf8ToGbk(std::string_view utf8) {
  // Characters that do not convert come out as the system's default character, "?".
  const std::wstring wide = Utf8ToWide(utf8);
  if (wide.empty()) return {};
  const int length =
      WideCharToMultiByte(GbkCodePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string gbk(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(GbkCodePage, 0, wide.data(), static_cast<int>(wide.size()), gbk.data(), length, nullptr, nullptr);
  return gbk;
}

}  // namespace dravik
