// GBK <-> UTF-8 at the edges of the program: names and texts inside are GBK byte strings;
// the terminal, JSON and Linux file names want UTF-8.
#include "platform/GbkText.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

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

  // Converts text as one whole sequence into out; the bytes written, or 0 when it does not convert.
  size_t ConvertWhole(std::string_view text, char* out, size_t outSize) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outPtr = out;
    size_t outLeft = outSize;
    if (iconv(cd_, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return 0;
    return outSize - outLeft;
  }

  // UTF-8 text converted whole; a character that does not convert becomes "?" and the
  // conversion goes on after it.
  std::string ConvertUtf8(std::string_view text) {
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
      const size_t skip = Utf8CharLength(in, inLeft);
      out += '?';
      in += skip;
      inLeft -= skip;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  // One UTF-8 character: the lead byte and its continuation bytes.
  static size_t Utf8CharLength(const char* in, size_t inLeft) {
    size_t n = 1;
    while (n < inLeft && (static_cast<unsigned char>(in[n]) & 0xC0) == 0x80) ++n;
    return n;
  }

  iconv_t cd_;
};

// What each GBK sequence of a byte 0x80 or above (one byte, or a pair) decodes to, found through
// iconv the first time it is met: its UTF-8 bytes, at most three as GBK holds only characters of
// the basic plane, lowest first, with their count in the top byte. A listing converts the same few
// characters in every line; one call into iconv a line cost more than the rest of the line.
// Shared by all threads: each one that finds an entry unknown stores the same value.
constexpr uint32_t Unknown = 0;
constexpr uint32_t Undecodable = 0xFF000000;
std::atomic<uint32_t> decoded[0x10000];

uint32_t Decode(TConverter& converter, std::string_view sequence) {
  char utf8[8];
  const size_t length = converter.ConvertWhole(sequence, utf8, sizeof utf8);
  if (length == 0 || length > 3) return Undecodable;
  uint32_t entry = static_cast<uint32_t>(length) << 24;
  for (size_t k = 0; k < length; ++k) entry |= uint32_t{static_cast<unsigned char>(utf8[k])} << (8 * k);
  return entry;
}

// The length of the run of bytes below 0x80 that starts at i, eight bytes at a time.
size_t AsciiRunEnd(std::string_view text, size_t i) {
  constexpr uint64_t HighBits = 0x8080808080808080u;
  for (uint64_t word; i + sizeof word <= text.size(); i += sizeof word) {
    std::memcpy(&word, text.data() + i, sizeof word);
    if ((word & HighBits) != 0) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}
}  // namespace

void AppendUtf8OfGbk(std::string& out, std::string_view gbk) {
  // Opening a converter loads its tables: keep one per thread.
  thread_local TConverter converter("UTF-8", "GBK");
  if (!converter.Ready()) {
    out += gbk;
    return;
  }
  out.reserve(out.size() + gbk.size() + gbk.size() / 2);
  for (size_t i = 0; i < gbk.size();) {
    const auto lead = static_cast<unsigned char>(gbk[i]);
    if (lead < 0x80) {  // GBK's single bytes below 0x80 are ASCII: copied as a run
      const size_t end = AsciiRunEnd(gbk, i);
      out.append(gbk, i, end - i);
      i = end;
      continue;
    }
    const size_t length = GbkCharLength(gbk, i);
    const size_t code = length == 2 ? (size_t{lead} << 8 | static_cast<unsigned char>(gbk[i + 1])) : lead;
    uint32_t entry = decoded[code].load(std::memory_order_relaxed);
    if (entry == Unknown) {
      entry = Decode(converter, gbk.substr(i, length));
      decoded[code].store(entry, std::memory_order_relaxed);
    }
    if (entry == Undecodable) {
      // The first byte alone, and the next one starts afresh.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", lead);
      out += escaped;
      ++i;
      continue;
    }
    const char utf8[3] = {static_cast<char>(entry & 0xFF), static_cast<char>((entry >> 8) & 0xFF),
                          static_cast<char>((entry >> 16) & 0xFF)};
    out.append(utf8, entry >> 24);
    i += length;
  }
}

std::string GbkToUtf8(std::string_view gbk) {
  std::string out;
  AppendUtf8OfGbk(out, gbk);
  return out;
}

std::string Utf8ToGbk(std::string_view utf8) {
  thread_local TConverter converter("GBK", "UTF-8");
  return converter.ConvertUtf8(utf8);
}

}  // namespace dravik
