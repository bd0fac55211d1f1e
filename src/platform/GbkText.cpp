// GBK <-> UTF-8 at the edges of the program: names and texts inside are GBK byte strings;
// the terminal, JSON and Linux file names want UTF-8.
#include "platform/GbkText.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace dravik {

namespace {

class TConverter {
 public:
  TConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~TConverter() {
    if (Ready()) iconv_close(cd_);
  }
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;

  bool Ready() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // At a sequence that does not convert, onBad writes its stand-in and the conversion goes on
  // after skipOnBad input bytes (0: after one UTF-8 character).
  template <typename OnBad>
  std::string Convert(std::string_view text, size_t skipOnBad, OnBad onBad) {
    std::string out;
    if (!Ready()) {
      out.assign(text);
      return out;
    }
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char chunk[256];
    while (inLeft > 0) {
      char* outPtr = chunk;
      size_t outLeft = sizeof chunk;
      size_t rc = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
      int err = errno;
      out.append(chunk, sizeof chunk - outLeft);
      if (rc != static_cast<size_t>(-1) || (err == E2BIG)) continue;
      // EILSEQ or EINVAL: an undecodable or truncated sequence.
      size_t skip = std::min(inLeft, SkipLength(in, inLeft, skipOnBad));
      onBad(std::string_view(in, skip), out);
      in += skip;
      inLeft -= skip;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  static size_t SkipLength(const char* in, size_t inLeft, size_t skipOnBad) {
    if (skipOnBad != 0) return skipOnBad;
    // One UTF-8 character: the lead byte and its continuation bytes.
    size_t n = 1;
    while (n < inLeft && (static_cast<unsigned char>(in[n]) & 0xC0) == 0x80) ++n;
    return n;
  }

  iconv_t cd_;
};

}  // namespace

size_t GbkCharLength(std::string_view text, size_t i) {
  if (i + 1 >= text.size()) return 1;
  const auto lead = static_cast<unsigned char>(text[i]);
  const auto trail = static_cast<unsigned char>(text[i + 1]);
  const bool pair = lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
  return pair ? 2 : 1;
}

std::string GbkToUtf8(std::string_view gbk) {
  // Opening a converter loads its tables: keep one per thread.
  thread_local TConverter converter("UTF-8", "GBK");
  return converter.Convert(gbk, 1, [](std::string_view bad, std::string& out) {
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(bad[0]));
    out += escaped;
  });
}

std::string Utf8ToGbk(std::string_view utf8) {
  thread_local TConverter converter("GBK", "UTF-8");
  return converter.Convert(utf8, 0, [](std::string_view, std::string& out) { out += '?'; });
}

}  // namespace dravik
