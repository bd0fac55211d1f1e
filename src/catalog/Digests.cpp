// Message digests of files and whole images: MD5 (RFC 1321), SHA-1 and SHA-256 (FIPS 180-4),
// written out here so that the program needs no cryptographic library on any system.
#include "catalog/Digests.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "catalog/Sha256Instructions.h"

namespace dravik {

namespace {

// Read only when a TSha256 is built, so AllowDigestInstructions changes digesters made after the
// call and leaves those already built as they are. It is atomic so a change on one thread reaches
// constructions on another.
std::atomic<bool> instructionsAllowed{true};

constexpr size_t BlockBytes = 64;  // all three take 512-bit blocks

// Both rotations need n from 1 to 31, because a shift by 32 is undefined for a 32-bit value. Every
// call in this file passes a constant in that range.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t RotateRight(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Loads and stores by bytes: the host's byte order does not matter.
inline uint32_t LoadLittle(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline uint32_t LoadBig(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The running state of one kind: the chaining words, the bytes of a block not yet full and the
// length so far. The three differ only in the compression and the byte order of words.
class TBlockHash {
 public:
  virtual ~TBlockHash() = default;

  // total_ counts every byte for the length field that Finish writes. Example: with pending_ at 60
  // and 10 new bytes, 4 bytes fill the block and it is compressed, then 6 bytes stay behind.
  // pending_ is always below BlockBytes when this returns.
  void Update(const uint8_t* data, size_t size) {
    total_ += size;
    // A partly filled block is topped up first. If it is still short, the method returns with
    // nothing compressed.
    if (pending_ > 0) {
      const size_t take = std::min(size, BlockBytes - pending_);
      std::memcpy(block_.data() + pending_, data, take);
      pending_ += take, data += take, size -= take;
      if (pending_ < BlockBytes) return;
      Compress(block_.data(), 1);
      pending_ = 0;
    }
    // Whole blocks are compressed straight from the caller's buffer with no copy, and only the
    // tail of under 64 bytes is kept in block_.
    const size_t whole = size / BlockBytes;
    if (whole > 0) Compress(data, whole);
    data += whole * BlockBytes, size -= whole * BlockBytes;
    std::memcpy(block_.data(), data, size);
    pending_ = size;
  }

  // The padding of all three: a one bit, zeros, and the length in bits in the last 8 bytes.
  std::string Finish() {
    const uint64_t bits = total_ * 8;
    // Because pending_ is below 64, the 0x80 byte always fits in the current block.
    block_[pending_++] = 0x80;
    // The 8-byte length must fit after the marker; otherwise this block is zero-filled and
    // compressed, and the length goes in a fresh one. Example: with pending_ at 55, the marker
    // makes it 56 and the length still fits; with pending_ at 56, it becomes 57 and an extra block
    // is needed.
    if (pending_ > BlockBytes - 8) {
      std::memset(block_.data() + pending_, 0, BlockBytes - pending_);
      Compress(block_.data(), 1);
      pending_ = 0;
    }
    std::memset(block_.data() + pending_, 0, BlockBytes - 8 - pending_);
    for (int i = 0; i < 8; ++i) {
      // SHA-1 and SHA-256 store the bit length most significant byte first, and MD5 stores it
      // least significant byte first.
      const int shift = BigEndian() ? 8 * (7 - i) : 8 * i;
      block_[BlockBytes - 8 + i] = static_cast<uint8_t>(bits >> shift);
    }
    Compress(block_.data(), 1);
    // Each state word is written in the kind's byte order as two lower-case hex digits per byte: 4
    // words give 32 characters, 5 give 40 and 8 give 64. Finish leaves the object unusable, which
    // is why TDigester drops each hash after calling it.
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (size_t w = 0; w < Words(); ++w) {
      for (int i = 0; i < 4; ++i) {
        const int shift = BigEndian() ? 8 * (3 - i) : 8 * i;
        const auto byte = static_cast<uint8_t>(state_[w] >> shift);
        text += hex[byte >> 4];
        text += hex[byte & 15];
      }
    }
    return text;
  }

 protected:
  // Folds count consecutive 64-byte blocks into state_. Only the first Words() entries of state_
  // are used.
  virtual void Compress(const uint8_t* blocks, size_t count) = 0;
  virtual bool BigEndian() const = 0;
  virtual size_t Words() const = 0;
  std::array<uint32_t, 8> state_{};

 private:
  std::array<uint8_t, BlockBytes> block_{};
  size_t pending_ = 0;
  uint64_t total_ = 0;
};

class TMd5 final : public TBlockHash {
 public:
  TMd5() { state_ = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}; }

 private:
  bool BigEndian() const override { return false; }
  size_t Words() const override { return 4; }
  void Compress(const uint8_t* blocks, size_t count) override {
    static constexpr uint32_t K[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static constexpr int S[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    for (size_t b = 0; b < count; ++b, blocks += BlockBytes) {
      uint32_t m[16];
      for (int i = 0; i < 16; ++i) m[i] = LoadLittle(blocks + 4 * i);
      // The name bb keeps clear of b, which already counts the blocks.
      uint32_t a = state_[0], bb = state_[1], c = state_[2], d = state_[3];
      // Four steps at a time with the names turned instead of the values moved.
      auto step = [&m](uint32_t& x, uint32_t y, uint32_t f, int i, int g, int shift) {
        x = y + RotateLeft(x + f + K[i] + m[g], shift);
      };
      for (int i = 0; i < 16; i += 4) {
        // d ^ (bb & (c ^ d)) chooses c where bb is set and d elsewhere, using one operation fewer
        // than the and-or form.
        step(a, bb, d ^ (bb & (c ^ d)), i, i, S[0][0]);
        step(d, a, c ^ (a & (bb ^ c)), i + 1, i + 1, S[0][1]);
        step(c, d, bb ^ (d & (a ^ bb)), i + 2, i + 2, S[0][2]);
        step(bb, c, a ^ (c & (d ^ a)), i + 3, i + 3, S[0][3]);
      }
      for (int i = 16; i < 32; i += 4) {
        // The message word index is derived from i. Example: i = 16 gives (81) & 15 = 1, and the
        // next step gives (86) & 15 = 6.
        step(a, bb, c ^ (d & (bb ^ c)), i, (5 * i + 1) & 15, S[1][0]);
        step(d, a, bb ^ (c & (a ^ bb)), i + 1, (5 * i + 6) & 15, S[1][1]);
        step(c, d, a ^ (bb & (d ^ a)), i + 2, (5 * i + 11) & 15, S[1][2]);
        step(bb, c, d ^ (a & (c ^ d)), i + 3, (5 * i + 16) & 15, S[1][3]);
      }
      for (int i = 32; i < 48; i += 4) {
        step(a, bb, bb ^ c ^ d, i, (3 * i + 5) & 15, S[2][0]);
        step(d, a, a ^ bb ^ c, i + 1, (3 * i + 8) & 15, S[2][1]);
        step(c, d, d ^ a ^ bb, i + 2, (3 * i + 11) & 15, S[2][2]);
        step(bb, c, c ^ d ^ a, i + 3, (3 * i + 14) & 15, S[2][3]);
      }
      for (int i = 48; i < 64; i += 4) {
        step(a, bb, c ^ (bb | ~d), i, (7 * i) & 15, S[3][0]);
        step(d, a, bb ^ (a | ~c), i + 1, (7 * i + 7) & 15, S[3][1]);
        step(c, d, a ^ (d | ~bb), i + 2, (7 * i + 14) & 15, S[3][2]);
        step(bb, c, d ^ (c | ~a), i + 3, (7 * i + 21) & 15, S[3][3]);
      }
      // The compressed block is added onto the chaining words, not written over them.
      state_[0] += a, state_[1] += bb, state_[2] += c, state_[3] += d;
    }
  }
};

class TSha1 final : public TBlockHash {
 public:
  TSha1() { state_ = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0}; }

 private:
  bool BigEndian() const override { return true; }
  size_t Words() const override { return 5; }
  void Compress(const uint8_t* blocks, size_t count) override {
    for (size_t b = 0; b < count; ++b, blocks += BlockBytes) {
      uint32_t w[80];
      for (int t = 0; t < 16; ++t) w[t] = LoadBig(blocks + 4 * t);
      // The 16 words of the block are expanded to the 80 that the steps consume.
      for (int t = 16; t < 80; ++t) w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
      uint32_t a = state_[0], bb = state_[1], c = state_[2], d = state_[3], e = state_[4];
      // Five steps at a time with the names turned instead of the values moved.
      auto step = [&w](uint32_t x, uint32_t& y, uint32_t& z, uint32_t f, uint32_t k, int t) {
        z += RotateLeft(x, 5) + f + k + w[t];
        y = RotateLeft(y, 30);
      };
      int t = 0;
      for (; t < 20; t += 5) {
        step(a, bb, e, d ^ (bb & (c ^ d)), 0x5A827999, t);
        step(e, a, d, c ^ (a & (bb ^ c)), 0x5A827999, t + 1);
        step(d, e, c, bb ^ (e & (a ^ bb)), 0x5A827999, t + 2);
        step(c, d, bb, a ^ (d & (e ^ a)), 0x5A827999, t + 3);
        step(bb, c, a, e ^ (c & (d ^ e)), 0x5A827999, t + 4);
      }
      for (; t < 40; t += 5) {
        step(a, bb, e, bb ^ c ^ d, 0x6ED9EBA1, t);
        step(e, a, d, a ^ bb ^ c, 0x6ED9EBA1, t + 1);
        step(d, e, c, e ^ a ^ bb, 0x6ED9EBA1, t + 2);
        step(c, d, bb, d ^ e ^ a, 0x6ED9EBA1, t + 3);
        step(bb, c, a, c ^ d ^ e, 0x6ED9EBA1, t + 4);
      }
      for (; t < 60; t += 5) {
        // The majority of the three words, written as (b & c) | (d & (b | c)).
        step(a, bb, e, (bb & c) | (d & (bb | c)), 0x8F1BBCDC, t);
        step(e, a, d, (a & bb) | (c & (a | bb)), 0x8F1BBCDC, t + 1);
        step(d, e, c, (e & a) | (bb & (e | a)), 0x8F1BBCDC, t + 2);
        step(c, d, bb, (d & e) | (a & (d | e)), 0x8F1BBCDC, t + 3);
        step(bb, c, a, (c & d) | (e & (c | d)), 0x8F1BBCDC, t + 4);
      }
      for (; t < 80; t += 5) {
        step(a, bb, e, bb ^ c ^ d, 0xCA62C1D6, t);
        step(e, a, d, a ^ bb ^ c, 0xCA62C1D6, t + 1);
        step(d, e, c, e ^ a ^ bb, 0xCA62C1D6, t + 2);
        step(c, d, bb, d ^ e ^ a, 0xCA62C1D6, t + 3);
        step(bb, c, a, c ^ d ^ e, 0xCA62C1D6, t + 4);
      }
      state_[0] += a, state_[1] += bb, state_[2] += c, state_[3] += d, state_[4] += e;
    }
  }
};

class TSha256 final : public TBlockHash {
 public:
  TSha256() {
    state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  }

 private:
  // Asked once per process: cpuid is slow enough to show on thousands of small files.
  const bool instructions_ = instructionsAllowed && HaveInstructions();
  static bool HaveInstructions() {
    // A function-local static is initialised once, and C++ makes that initialisation thread-safe.
    static const bool have = HaveSha256Instructions();
    return have;
  }
  bool BigEndian() const override { return true; }
  size_t Words() const override { return 8; }
  void Compress(const uint8_t* blocks, size_t count) override {
    // The instruction path consumes all count blocks in a single call.
    if (instructions_) {
      Sha256CompressWithInstructions(state_.data(), blocks, count);
      return;
    }
    for (size_t b = 0; b < count; ++b, blocks += BlockBytes) {
      uint32_t w[64];
      for (int t = 0; t < 16; ++t) w[t] = LoadBig(blocks + 4 * t);
      for (int t = 16; t < 64; ++t) {
        const uint32_t s0 = RotateRight(w[t - 15], 7) ^ RotateRight(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const uint32_t s1 = RotateRight(w[t - 2], 17) ^ RotateRight(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
      }
      uint32_t a = state_[0], bb = state_[1], c = state_[2], d = state_[3];
      uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
      // Eight rounds at a time with the names turned instead of the values moved.
      auto round = [&w](uint32_t x, uint32_t y, uint32_t z, uint32_t& dd, uint32_t u, uint32_t v, uint32_t q,
                        uint32_t& hh, int t) {
        const uint32_t t1 = hh + (RotateRight(u, 6) ^ RotateRight(u, 11) ^ RotateRight(u, 25)) + (q ^ (u & (v ^ q))) +
                            Sha256RoundConstants[t] + w[t];
        const uint32_t t2 = (RotateRight(x, 2) ^ RotateRight(x, 13) ^ RotateRight(x, 22)) + ((x & y) | (z & (x | y)));
        dd += t1;
        hh = t1 + t2;
      };
      for (int t = 0; t < 64; t += 8) {
        round(a, bb, c, d, e, f, g, h, t);
        round(h, a, bb, c, d, e, f, g, t + 1);
        round(g, h, a, bb, c, d, e, f, t + 2);
        round(f, g, h, a, bb, c, d, e, t + 3);
        round(e, f, g, h, a, bb, c, d, t + 4);
        round(d, e, f, g, h, a, bb, c, t + 5);
        round(c, d, e, f, g, h, a, bb, t + 6);
        round(bb, c, d, e, f, g, h, a, t + 7);
      }
      state_[0] += a, state_[1] += bb, state_[2] += c, state_[3] += d;
      state_[4] += e, state_[5] += f, state_[6] += g, state_[7] += h;
    }
  }
};

// SHA-256 falls out of the switch, so any value outside the three kinds also gets SHA-256, the
// same way DigestName treats it.
std::unique_ptr<TBlockHash> MakeHash(TDigestKind kind) {
  switch (kind) {
    case TDigestKind::Md5: return std::make_unique<TMd5>();
    case TDigestKind::Sha1: return std::make_unique<TSha1>();
    case TDigestKind::Sha256: break;
  }
  return std::make_unique<TSha256>();
}

}  // namespace

struct TDigester::TState {
  // Null once Finish has run.
  std::unique_ptr<TBlockHash> hash;
};

void AllowDigestInstructions(bool allowed) { instructionsAllowed = allowed; }

const char* DigestName(TDigestKind kind) {
  switch (kind) {
    case TDigestKind::Md5: return "md5";
    case TDigestKind::Sha1: return "sha1";
    case TDigestKind::Sha256: break;
  }
  // Falls through in the same way as MakeHash, so both functions agree on unknown values.
  return "sha256";
}

// The match is exact and case-sensitive. kind is left untouched when the function returns false.
bool DigestKindNamed(const std::string& name, TDigestKind& kind) {
  for (TDigestKind k : AllDigestKinds()) {
    if (name == DigestName(k)) {
      kind = k;
      return true;
    }
  }
  return false;
}

std::vector<TDigestKind> AllDigestKinds() { return {TDigestKind::Md5, TDigestKind::Sha1, TDigestKind::Sha256}; }

TDigester::TDigester(std::vector<TDigestKind> kinds) : kinds_(std::move(kinds)) {
  // One state is made per kind in the order given. A repeated kind gets its own independent hash.
  for (TDigestKind kind : kinds_) states_.push_back(std::make_unique<TState>(TState{MakeHash(kind)}));
}

TDigester::~TDigester() = default;

void TDigester::Update(const uint8_t* data, size_t size) {
  // An empty piece, even one with a null pointer, never reaches the hashes or memcpy.
  if (size == 0) return;
  for (auto& state : states_)
    if (state->hash) state->hash->Update(data, size);
}

std::vector<std::string> TDigester::Finish() {
  std::vector<std::string> digests;
  for (auto& state : states_) {
    // A second Finish gives one empty string per kind.
    digests.push_back(state->hash ? state->hash->Finish() : std::string());
    state->hash.reset();
  }
  return digests;
}

// With size 0, nothing is fed in and the result is the digest of empty input.
std::string DigestOf(TDigestKind kind, const uint8_t* data, size_t size) {
  TDigester digester({kind});
  digester.Update(data, size);
  return digester.Finish()[0];
}

}  // namespace dravik
