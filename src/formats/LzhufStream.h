// The advanced compression of Teledisk 2.x files (LZSS over a 4,096-byte window, with adaptive
// Huffman coding of literals and match lengths), decoded as a stream that gives its bytes on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dravik {

// The coding's parameters, shared with the encoder of the tests.
constexpr int LzhufWindow = 4096;                                          // ring buffer, preset to blanks
constexpr int LzhufLookAhead = 60;                                         // longest match
constexpr int LzhufThreshold = 2;                                          // matches this long or shorter are literals
constexpr int LzhufSymbols = 256 - LzhufThreshold + LzhufLookAhead;        // 256 literals, then lengths 3 to 60
constexpr int LzhufTableSize = LzhufSymbols * 2 - 1;                       // nodes of the Huffman tree
constexpr int LzhufRoot = LzhufTableSize - 1;
constexpr uint16_t LzhufMaxFrequency = 0x8000;                             // the tree is rebuilt at this root count

// The adaptive Huffman tree of the coding, as both ends keep it in step.
class TLzhufTree {
 public:
  TLzhufTree();
  // The symbol's tree node is promoted as its count grows.
  void Update(int symbol);
  int Root() const { return son_[LzhufRoot]; }
  // Children of an inner node are Child(node) (bit 0) and Child(node) + 1 (bit 1); a value of
  // LzhufTableSize or more is a leaf: the symbol plus LzhufTableSize.
  int Child(int node) const { return son_[node]; }
  int Parent(int node) const { return parent_[node]; }

 private:
  void Rebuild();
  uint16_t freq_[LzhufTableSize + 1];
  int16_t parent_[LzhufTableSize + LzhufSymbols];
  int16_t son_[LzhufTableSize];
};

// The upper six bits of a match position are coded with a fixed prefix code of 3 to 8 bits (the
// lower six follow as they are): the code and length of each upper value.
struct TLzhufPositionCode {
  uint8_t code;    // left-aligned in the byte
  uint8_t length;  // in bits
};
TLzhufPositionCode LzhufPositionCode(unsigned upper);

class TLzhufStream {
 public:
  // Decodes data[0, size), which must outlive the stream; never more than outputLimit bytes come out.
  TLzhufStream(const uint8_t* data, size_t size, size_t outputLimit);

  // Up to count bytes into out; fewer only where the compressed bytes end or the limit is reached.
  size_t Read(uint8_t* out, size_t count);

  // Why the last Read gave fewer bytes than asked: the compressed data ran out, or the output limit.
  bool LimitReached() const { return limitReached_; }
  size_t Produced() const { return produced_; }

 private:
  bool NextBit(unsigned& bit);
  bool NextBits(int count, unsigned& value);
  bool DecodeSymbol(int& symbol);
  bool DecodePosition(unsigned& position);
  void Emit(uint8_t byte, uint8_t* out) {
    *out = byte;
    window_[head_] = byte;
    head_ = (head_ + 1) & (LzhufWindow - 1);
  }

  const uint8_t* data_;
  size_t size_;
  size_t next_ = 0;      // the next input byte to load into bits_
  uint64_t bits_ = 0;    // loaded input bits, the next one at bit 63
  int bitCount_ = 0;
  size_t outputLimit_;
  size_t produced_ = 0;
  bool limitReached_ = false;
  bool ended_ = false;
  TLzhufTree tree_;
  uint8_t window_[LzhufWindow];
  unsigned head_ = LzhufWindow - LzhufLookAhead;
  unsigned copyFrom_ = 0;  // a match being copied out across calls of Read
  unsigned copyLeft_ = 0;
};

// The whole stream at once (for whoever wants all of it): false, with out holding the bytes up to
// it, when it decodes to more than outputLimit bytes.
bool LzhufDecodeAll(const uint8_t* data, size_t size, size_t outputLimit, std::vector<uint8_t>& out);

}  // namespace dravik
