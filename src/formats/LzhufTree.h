// The adaptive Huffman tree of Teledisk's advanced compression (LZHUF), as the decoder and the
// encoder keep it in step, with the jumps that take a code's first bits at once.
#pragma once

#include <cstdint>

namespace dravik {

// The coding's parameters, shared with the stream and the encoder of the tests.
constexpr int LzhufWindow = 4096;                                          // ring buffer, preset to blanks
constexpr int LzhufLookAhead = 60;                                         // longest match
constexpr int LzhufThreshold = 2;                                          // matches this long or shorter are literals
constexpr int LzhufSymbols = 256 - LzhufThreshold + LzhufLookAhead;        // 256 literals, then lengths 3 to 60
constexpr int LzhufTableSize = LzhufSymbols * 2 - 1;                       // nodes of the Huffman tree
constexpr int LzhufRoot = LzhufTableSize - 1;
constexpr uint16_t LzhufMaxFrequency = 0x8000;                             // the tree is rebuilt at this root count
constexpr int LzhufJumpBits = 8;                                           // code bits taken at once from the root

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

  // The first LzhufJumpBits bits of a code (the low bits of prefix, first bit highest) followed
  // from the root at once: the node they reach, whose Child is the next step or the leaf, and how
  // many of the bits that took (fewer where a leaf comes first).
  struct TJump {
    int16_t node;
    uint8_t bits;
  };
  TJump Jump(unsigned prefix);

 private:
  void Rebuild();
  int Promote(int node);
  int Depth(int node) const;

  uint16_t freq_[LzhufTableSize + 1];  // and a sentinel above every count
  int16_t parent_[LzhufTableSize + LzhufSymbols];
  int16_t son_[LzhufTableSize];

  // The jumps, as each was found: they stay valid until an inner node near the root moves or the
  // tree is rebuilt (two leaves that change places keep the shape).
  TJump jump_[1u << LzhufJumpBits];
  bool jumpKnown_[1u << LzhufJumpBits];
};

}  // namespace dravik
