// The LZHUF tree against the coding's reference form (a linear promotion and a full rebuild, as
// the format's notes give them): the same nodes after every update, and jumps that agree with a
// walk from the root.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "formats/LzhufTree.h"

namespace dravik {
namespace {

// The tree as the format's notes keep it, written out plainly.
class TReferenceTree {
 public:
  TReferenceTree() {
    for (int i = 0; i < LzhufSymbols; ++i) {
      freq[i] = 1;
      son[i] = i + LzhufTableSize;
      parent[i + LzhufTableSize] = i;
    }
    for (int i = 0, j = LzhufSymbols; j <= LzhufRoot; i += 2, ++j) {
      freq[j] = freq[i] + freq[i + 1];
      son[j] = i;
      parent[i] = parent[i + 1] = j;
    }
    freq[LzhufTableSize] = 0xFFFF;
    parent[LzhufRoot] = 0;
  }
  void Update(int symbol) {
    if (freq[LzhufRoot] == LzhufMaxFrequency) Rebuild();
    int c = parent[symbol + LzhufTableSize];
    do {
      const unsigned k = ++freq[c];
      int l = c + 1;
      if (k > freq[l]) {
        while (k > freq[++l]) {
        }
        --l;
        freq[c] = freq[l];
        freq[l] = k;
        const int i = son[c];
        parent[i] = l;
        if (i < LzhufTableSize) parent[i + 1] = l;
        const int j = son[l];
        son[l] = i;
        parent[j] = c;
        if (j < LzhufTableSize) parent[j + 1] = c;
        son[c] = j;
        c = l;
      }
      c = parent[c];
    } while (c != 0);
  }
  unsigned freq[LzhufTableSize + 1];
  int parent[LzhufTableSize + LzhufSymbols];
  int son[LzhufTableSize];

 private:
  void Rebuild() {
    int j = 0;
    for (int i = 0; i < LzhufTableSize; ++i)
      if (son[i] >= LzhufTableSize) {
        freq[j] = (freq[i] + 1) / 2;
        son[j] = son[i];
        ++j;
      }
    for (int i = 0, k = LzhufSymbols; k < LzhufTableSize; i += 2, ++k) {
      const unsigned f = freq[i] + freq[i + 1];
      freq[k] = f;
      int l = k - 1;
      while (f < freq[l]) --l;
      ++l;
      for (int m = k; m > l; --m) {
        freq[m] = freq[m - 1];
        son[m] = son[m - 1];
      }
      freq[l] = f;
      son[l] = i;
    }
    for (int i = 0; i < LzhufTableSize; ++i) {
      const int k = son[i];
      parent[k] = i;
      if (k < LzhufTableSize) parent[k + 1] = i;
    }
  }
};

// Where the prefix's bits lead from the root, one at a time.
TLzhufTree::TJump Walk(const TReferenceTree& tree, unsigned prefix) {
  int node = LzhufRoot;
  int taken = 0;
  do {
    ++taken;
    node = tree.son[node] + static_cast<int>((prefix >> (LzhufJumpBits - taken)) & 1);
  } while (taken < LzhufJumpBits && tree.son[node] < LzhufTableSize);
  return {static_cast<int16_t>(node), static_cast<uint8_t>(taken)};
}

struct TSequence {
  const char* name;
  int (*next)(std::mt19937&);
};

// Enough updates for several rebuilds (the first at 32,768 counts at the root, then about every
// 16,000), in streams that shape the tree differently.
const TSequence Sequences[] = {
    {"noise", [](std::mt19937& r) { return static_cast<int>(r() % 256); }},
    {"text", [](std::mt19937& r) { return static_cast<int>("etaoin shrdlu\n"[std::geometric_distribution<int>(0.3)(r) % 14]); }},
    {"skewed", [](std::mt19937& r) { return std::min(std::geometric_distribution<int>(0.05)(r), LzhufSymbols - 1); }},
    {"matches", [](std::mt19937& r) { return r() % 3 == 0 ? static_cast<int>(256 + r() % 58) : static_cast<int>(r() % 4); }},
    {"one symbol, then another", [](std::mt19937& r) { return static_cast<int>(r() % 40000 < 39999 ? 'x' : 'y'); }},
};

TEST(LzhufTree, KeepsTheReferenceNodesThroughUpdatesAndRebuilds) {
  for (const TSequence& sequence : Sequences) {
    std::mt19937 random(11);
    TLzhufTree tree;
    TReferenceTree reference;
    for (int n = 0; n < 90000; ++n) {
      const int symbol = sequence.next(random);
      tree.Update(symbol);
      reference.Update(symbol);
      bool same = true;
      for (int node = 0; node < LzhufTableSize && same; ++node) same = tree.Child(node) == reference.son[node];
      for (int node = 0; node < LzhufTableSize + LzhufSymbols && same; ++node)
        same = node == LzhufRoot || tree.Parent(node) == reference.parent[node];
      ASSERT_TRUE(same) << sequence.name << ": after update " << n;
    }
  }
}

TEST(LzhufTree, JumpsLeadWhereTheBitsDo) {
  for (const TSequence& sequence : Sequences) {
    std::mt19937 random(12);
    TLzhufTree tree;
    TReferenceTree reference;
    for (int n = 0; n < 60000; ++n) {
      // Jumps are asked for between updates, as the decoder does, so that some are kept across
      // the updates that must forget them.
      for (unsigned prefix = static_cast<unsigned>(n) % 7; prefix < (1u << LzhufJumpBits); prefix += 7) {
        const TLzhufTree::TJump got = tree.Jump(prefix), want = Walk(reference, prefix);
        ASSERT_TRUE(got.node == want.node && got.bits == want.bits)
            << sequence.name << ": after update " << n << ", prefix " << prefix << " jumps to " << got.node << " in "
            << int{got.bits} << " bits, not " << want.node << " in " << int{want.bits};
      }
      const int symbol = sequence.next(random);
      tree.Update(symbol);
      reference.Update(symbol);
    }
  }
}

}  // namespace
}  // namespace dravik
