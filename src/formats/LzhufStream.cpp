// The LZHUF decoder of Teledisk's advanced compression: the adaptive Huffman tree shared with the
// encoder, the fixed code of match positions, and the stream that copies literals and matches out.
#include "formats/LzhufStream.h"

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

TLzhufTree::TLzhufTree() {
  for (int i = 0; i < LzhufSymbols; ++i) {
    freq_[i] = 1;
    son_[i] = static_cast<int16_t>(i + Leaf);
    parent_[i + Leaf] = static_cast<int16_t>(i);
  }
  for (int i = 0, j = LzhufSymbols; j <= LzhufRoot; i += 2, ++j) {
    freq_[j] = static_cast<uint16_t>(freq_[i] + freq_[i + 1]);
    son_[j] = static_cast<int16_t>(i);
    parent_[i] = parent_[i + 1] = static_cast<int16_t>(j);
  }
  freq_[LzhufTableSize] = 0xFFFF;  // a sentinel above every count: the promotion search stops there
  parent_[LzhufRoot] = 0;
}

// Halves every count and builds the tree anew from the leaves, so that counts stay in 16 bits.
void TLzhufTree::Rebuild() {
  int j = 0;
  for (int i = 0; i < LzhufTableSize; ++i) {
    if (son_[i] >= Leaf) {
      freq_[j] = static_cast<uint16_t>((freq_[i] + 1) / 2);
      son_[j] = son_[i];
      ++j;
    }
  }
  for (int i = 0, k = LzhufSymbols; k < LzhufTableSize; i += 2, ++k) {
    const uint16_t f = static_cast<uint16_t>(freq_[i] + freq_[i + 1]);
    int at = k - 1;
    while (f < freq_[at]) --at;  // stops at i at the latest: freq_[i] <= f
    ++at;
    const size_t moved = static_cast<size_t>(k - at);
    std::memmove(&freq_[at + 1], &freq_[at], moved * sizeof freq_[0]);
    freq_[at] = f;
    std::memmove(&son_[at + 1], &son_[at], moved * sizeof son_[0]);
    son_[at] = static_cast<int16_t>(i);
  }
  for (int i = 0; i < LzhufTableSize; ++i) {
    const int k = son_[i];
    if (k >= Leaf)
      parent_[k] = static_cast<int16_t>(i);
    else
      parent_[k] = parent_[k + 1] = static_cast<int16_t>(i);
  }
}

void TLzhufTree::Update(int symbol) {
  if (freq_[LzhufRoot] == LzhufMaxFrequency) Rebuild();
  int c = parent_[symbol + Leaf];
  do {
    const uint16_t k = ++freq_[c];
    int l = c + 1;
    if (k > freq_[l]) {
      while (k > freq_[++l]) {
      }
      --l;
      freq_[c] = freq_[l];
      freq_[l] = k;
      const int i = son_[c];
      parent_[i] = static_cast<int16_t>(l);
      if (i < Leaf) parent_[i + 1] = static_cast<int16_t>(l);
      const int j = son_[l];
      son_[l] = static_cast<int16_t>(i);
      parent_[j] = static_cast<int16_t>(c);
      if (j < Leaf) parent_[j + 1] = static_cast<int16_t>(c);
      son_[c] = static_cast<int16_t>(j);
      c = l;
    }
    c = parent_[c];
  } while (c != 0);
}

TLzhufStream::TLzhufStream(const uint8_t* data, size_t size, size_t outputLimit)
    : data_(data), size_(size), outputLimit_(outputLimit) {
  std::memset(window_, ' ', sizeof window_);
}

inline bool TLzhufStream::NextBit(unsigned& bit) {
  if (bitCount_ == 0) {
    while (bitCount_ <= 56 && next_ < size_) {
      bits_ |= static_cast<uint64_t>(data_[next_++]) << (56 - bitCount_);
      bitCount_ += 8;
    }
    if (bitCount_ == 0) return false;
  }
  bit = static_cast<unsigned>(bits_ >> 63);
  bits_ <<= 1;
  --bitCount_;
  return true;
}

bool TLzhufStream::NextBits(int count, unsigned& value) {
  value = 0;
  for (int i = 0; i < count; ++i) {
    unsigned bit = 0;
    if (!NextBit(bit)) return false;
    value = value << 1 | bit;
  }
  return true;
}

bool TLzhufStream::DecodeSymbol(int& symbol) {
  int c = tree_.Root();
  // At most one step per tree level: a leaf is reached within LzhufTableSize steps.
  while (c < Leaf) {
    unsigned bit = 0;
    if (!NextBit(bit)) return false;
    c = tree_.Child(c + static_cast<int>(bit));
  }
  symbol = c - Leaf;
  tree_.Update(symbol);
  return true;
}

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
      Emit(window_[copyFrom_], out + given++);
      copyFrom_ = (copyFrom_ + 1) & (LzhufWindow - 1);
      --copyLeft_;
      ++produced_;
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
