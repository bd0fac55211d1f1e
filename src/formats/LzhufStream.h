// The advanced compression of Teledisk 2.x files (LZSS over a 4,096-byte window, with adaptive
// Huffman coding of literals and match lengths), decoded as a stream that gives its bytes on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/LzhufTree.h"

namespace dravik {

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
  void Refill();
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
