// The LZHUF decoder of Teledisk's advanced compression: the fixed code of match positions, the bit
// reader, and the stream that walks the adaptive tree and copies literals and matches out.
#include "formats/LzhufStream.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace dravik {

namespace {

constexpr int Leaf = LzhufTableSize;  // son values from here on are leaves

// How many of the 64 upper position values have a code of each length (3 to 8 bits); the codes are
// handed out in increasing order, so this table is the whole prefix code.
constexpr int PositionLengthCounts[9] = {0, 0, 0, 1, 3, 8, 12, 24, 16};

struct TPositionTables {
  std::array<TLzhufPositionCode, 64> encode{};
  std::array<uint8_t, 256> upperOf{};   // by the next eight input bits: the upper value they start
  std::array<uint8_t, 256> lengthOf{};  // and the length of its code
};

constexpr TPositionTables MakePositionTables() {
  TPositionTables t;
  unsigned code = 0;  // canonical code, 8 bits wide, left-aligned
  unsigned upper = 0;
  for (int length = 3; length <= 8; ++length) {
    for (int n = 0; n < PositionLengthCounts[length]; ++n, ++upper) {
      t.encode[upper] = {static_cast<uint8_t>(code), static_cast<uint8_t>(length)};
      const unsigned span = 1u << (8 - length);
      for (unsigned b = code; b < code + span; ++b) {
        t.upperOf[b] = static_cast<uint8_t>(upper);
        t.lengthOf[b] = static_cast<uint8_t>(length);
      }
      code += span;
    }
  }
  return t;
}

constexpr TPositionTables PositionTables = MakePositionTables();
static_assert(PositionTables.encode[63].code == 0xFF && PositionTables.encode[63].length == 8,
              "the position code fills all 256 byte values");
static_assert(PositionTables.upperOf[0x1F] == 0 && PositionTables.upperOf[0x20] == 1 &&
              PositionTables.lengthOf[0x50] == 5 && PositionTables.upperOf[0xC0] == 24);

}  // namespace

TLzhufPositionCode LzhufPositionCode(unsigned upper) { return PositionTables.encode[upper & 63]; }

TLzhufStream::TLzhufStream(const uint8_t* data, size_t size, size_t outputLimit)
    : data_(data), size_(size), outputLimit_(outputLimit) {
  std::memset(window_, ' ', sizeof window_);
}

// Tops the loaded bits up to 57 or more where the input has them. Eight bytes at once while they
// are there: the bits loaded past the count are the stream's next ones, so loading them again
// later puts the same bits in the same places.
inline void TLzhufStream::Refill() {
  if (size_ - next_ >= 8) {
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i) word = word << 8 | data_[next_ + static_cast<size_t>(i)];
    bits_ |= word >> bitCount_;
    next_ += static_cast<size_t>((63 - bitCount_) >> 3);
    bitCount_ |= 56;
    return;
  }
  while (bitCount_ <= 56 && next_ < size_) {
    bits_ |= static_cast<uint64_t>(data_[next_++]) << (56 - bitCount_);
    bitCount_ += 8;
  }
}

// The next count bits (at most 57), or false where the input ends first.
inline bool TLzhufStream::NextBits(int count, unsigned& value) {
  if (bitCount_ < count) {
    Refill();
    if (bitCount_ < count) return false;
  }
  value = static_cast<unsigned>(bits_ >> (64 - count));
  bits_ <<= count;
  bitCount_ -= count;
  return true;
}

bool TLzhufStream::DecodeSymbol(int& symbol) {
  if (bitCount_ < 32) Refill();
  int c = tree_.Root();
  if (bitCount_ >= LzhufJumpBits) {
    const TLzhufTree::TJump jump = tree_.Jump(static_cast<unsigned>(bits_ >> (64 - LzhufJumpBits)));
    bits_ <<= jump.bits;
    bitCount_ -= jump.bits;
    c = tree_.Child(jump.node);
  }
  // At most one step per tree level: a leaf is reached within LzhufTableSize steps.
  while (c < Leaf) {
    if (bitCount_ == 0) {
      Refill();
      if (bitCount_ == 0) return false;
    }
    c = tree_.Child(c + static_cast<int>(bits_ >> 63));
    bits_ <<= 1;
    --bitCount_;
  }
  symbol = c - Leaf;
  tree_.Update(symbol);
  return true;
}

// Eight bits give the upper six of the position and the length of their code; the lower six
// follow that code.
bool TLzhufStream::DecodePosition(unsigned& position) {
  unsigned first = 0;
  if (!NextBits(8, first)) return false;
  const unsigned length = PositionTables.lengthOf[first];
  unsigned rest = 0;
  if (!NextBits(static_cast<int>(length) - 2, rest)) return false;
  const unsigned low = ((first << (length - 2)) | rest) & 0x3F;
  position = static_cast<unsigned>(PositionTables.upperOf[first]) << 6 | low;
  return true;
}

size_t TLzhufStream::Read(uint8_t* out, size_t count) {
  size_t given = 0;
  while (given < count) {
    if (produced_ == outputLimit_) {
      limitReached_ = true;
      break;
    }
    if (copyLeft_ > 0) {
      const size_t n = std::min({size_t{copyLeft_}, count - given, outputLimit_ - produced_});
      for (size_t i = 0; i < n; ++i) {
        Emit(window_[copyFrom_], out + given + i);
        copyFrom_ = (copyFrom_ + 1) & (LzhufWindow - 1);
      }
      given += n;
      produced_ += n;
      copyLeft_ -= static_cast<unsigned>(n);
      continue;
    }
    int symbol = 0;
    if (ended_ || !DecodeSymbol(symbol)) {
      ended_ = true;
      break;
    }
    if (symbol < 256) {
      Emit(static_cast<uint8_t>(symbol), out + given++);
      ++produced_;
      continue;
    }
    unsigned position = 0;
    if (!DecodePosition(position)) {
      ended_ = true;
      break;
    }
    copyFrom_ = (head_ - position - 1) & (LzhufWindow - 1);
    copyLeft_ = static_cast<unsigned>(symbol - 256 + LzhufThreshold + 1);
  }
  return given;
}

bool LzhufDecodeAll(const uint8_t* data, size_t size, size_t outputLimit, std::vector<uint8_t>& out) {
  TLzhufStream stream(data, size, outputLimit);
  out.clear();
  uint8_t chunk[16384];
  for (;;) {
    const size_t got = stream.Read(chunk, sizeof chunk);
    out.insert(out.end(), chunk, chunk + got);
    if (got < sizeof chunk) return !stream.LimitReached();
  }
}

}  // namespace dravik
