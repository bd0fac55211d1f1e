// The LZHUF tree: counts kept sorted, a node promoted past its equals as its count grows, the
// rebuild that halves the counts, and the jumps from the root that stay valid while its shape does.
#include "formats/LzhufTree.h"

#include <cstring>

namespace dravik {

namespace {
constexpr int Leaf = LzhufTableSize;  // son values from here on are leaves
}  // namespace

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
  // A sentinel above every count: the search for equals stops there.
  freq_[LzhufTableSize] = 0xFFFF;
  parent_[LzhufRoot] = 0;
  std::memset(jumpKnown_, 0, sizeof jumpKnown_);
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
  std::memset(jumpKnown_, 0, sizeof jumpKnown_);
}

// Counts one more for the node and, where that takes it past its equals (the counts are sorted),
// changes places with the last of them. Gives where the node is now.
inline int TLzhufTree::Promote(int c) {
  const uint16_t k = ++freq_[c];
  if (k <= freq_[c + 1]) return c;
  int l = c + 1;
  while (k > freq_[l + 1]) ++l;  // the sentinel above the root ends it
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
  // Two leaves that change places keep the tree's shape; an inner node that moves where a jump
  // passes (fewer steps from the root than a jump takes) changes where the jump leads.
  if ((i < Leaf || j < Leaf) && (Depth(c) < LzhufJumpBits || Depth(l) < LzhufJumpBits))
    std::memset(jumpKnown_, 0, sizeof jumpKnown_);
  return l;
}

// Steps from the root, which no node is farther from than there are nodes.
int TLzhufTree::Depth(int node) const {
  int depth = 0;
  while (node != LzhufRoot && depth < LzhufTableSize) {
    node = parent_[node];
    ++depth;
  }
  return depth;
}

void TLzhufTree::Update(int symbol) {
  if (freq_[LzhufRoot] == LzhufMaxFrequency) Rebuild();
  int c = parent_[symbol + Leaf];
  do c = parent_[Promote(c)];
  while (c != 0);
}

TLzhufTree::TJump TLzhufTree::Jump(unsigned prefix) {
  prefix &= (1u << LzhufJumpBits) - 1;
  if (!jumpKnown_[prefix]) {
    int node = LzhufRoot;
    int taken = 0;
    do {
      ++taken;
      node = son_[node] + static_cast<int>((prefix >> (LzhufJumpBits - taken)) & 1);
    } while (taken < LzhufJumpBits && son_[node] < Leaf);
    jump_[prefix] = {static_cast<int16_t>(node), static_cast<uint8_t>(taken)};
    jumpKnown_[prefix] = true;
  }
  return jump_[prefix];
}

}  // namespace dravik
