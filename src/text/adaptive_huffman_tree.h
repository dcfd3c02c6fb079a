// The adaptive Huffman tree of the LZHUF format, for both ends of a stream: the applet's decoder
// keeps one in its module state, the book tool's encoder one per stream, and both count every
// symbol the same way, so they hold the same tree after each one. Nothing here allocates; the
// block moves of a rebuild go through the caller's byte mover, which must give the result of a
// move of overlapping ranges.
#pragma once

#include <cstdint>

#include "text/lzhuf_format.h"

namespace vexo {

static_assert(kNodeCount + kSymbolCount <= INT16_MAX, "node positions fit the 16-bit links");
static_assert(kMaxFreq < kFreqSentinel && kFreqSentinel <= UINT16_MAX, "counts fit 16 bits");

// The tree's three arrays, indexed by node position. Positions stay in non-decreasing order of
// count (the sibling property), and the two children of a node stand side by side, the first at
// an even position.
//
// Counts never pass kMaxFreq (the root is rebuilt when it reaches it), so 16 bits hold them.
// Entry kNodeCount is a sentinel above every count, which ends the search in the update.
using HuffmanFreqs = std::uint16_t[kNodeCount + 1];
// A value of kNodeCount or more marks a leaf of symbol value - kNodeCount; otherwise the node's
// children stand at child[n] and child[n] + 1.
using HuffmanChildren = std::int16_t[kNodeCount];
// Entries below kNodeCount: each position's parent (0 for the root); entry kNodeCount + s: the
// position of the leaf of symbol s.
using HuffmanParents = std::int16_t[kNodeCount + kSymbolCount];

// The tree over the caller's arrays. The applet keeps them in its module state as arrays of
// their own: the device's Thumb code reaches those faster than members deep inside one object.
struct AdaptiveHuffmanTree {
  HuffmanFreqs& freq;
  HuffmanChildren& child;
  HuffmanParents& parent;
};

// A symbol's code, right-aligned: the step from the root in the highest bit.
struct HuffmanCode {
  std::uint64_t bits;
  std::int32_t length;
};

// Every symbol counted once, the leaves in symbol order, each pair of nodes joined in turn.
inline void initHuffmanTree(const AdaptiveHuffmanTree& tree) {
  for (std::int32_t s = 0; s < kSymbolCount; ++s) {
    tree.freq[s] = 1;
    tree.child[s] = static_cast<std::int16_t>(s + kNodeCount);
    tree.parent[s + kNodeCount] = static_cast<std::int16_t>(s);
  }
  std::int32_t i = 0;
  for (std::int32_t j = kSymbolCount; j < kNodeCount; ++j) {
    tree.freq[j] = static_cast<std::uint16_t>(tree.freq[i] + tree.freq[i + 1]);
    tree.child[j] = static_cast<std::int16_t>(i);
    tree.parent[i] = tree.parent[i + 1] = static_cast<std::int16_t>(j);
    i += 2;
  }
  tree.freq[kNodeCount] = kFreqSentinel;
  tree.parent[kRoot] = 0;
}

// Halves every leaf's count (an odd count upward) and builds the internal nodes again from the
// leaves in their previous order. moveBytes(dst, src, count) moves overlapping ranges.
template <class MoveBytes>
void rebuildHuffmanTree(const AdaptiveHuffmanTree& tree, MoveBytes moveBytes) {
  std::int32_t j = 0;
  for (std::int32_t i = 0; i < kNodeCount; ++i) {
    if (tree.child[i] >= kNodeCount) {
      tree.freq[j] = static_cast<std::uint16_t>((tree.freq[i] + 1) / 2);
      tree.child[j] = tree.child[i];
      ++j;
    }
  }
  std::int32_t i = 0;
  for (j = kSymbolCount; j < kNodeCount; ++j) {
    const auto f = static_cast<std::uint16_t>(tree.freq[i] + tree.freq[i + 1]);
    tree.freq[j] = f;
    std::int32_t k = j - 1;
    while (f < tree.freq[k]) --k;
    ++k;
    const auto moved = static_cast<std::uint32_t>(j - k);
    if (moved > 0) {
      moveBytes(&tree.freq[k + 1], &tree.freq[k], moved * sizeof tree.freq[0]);
      moveBytes(&tree.child[k + 1], &tree.child[k], moved * sizeof tree.child[0]);
    }
    tree.freq[k] = f;
    tree.child[k] = static_cast<std::int16_t>(i);
    i += 2;
  }
  for (i = 0; i < kNodeCount; ++i) {
    const std::int32_t k = tree.child[i];
    tree.parent[k] = static_cast<std::int16_t>(i);
    if (k < kNodeCount) tree.parent[k + 1] = static_cast<std::int16_t>(i);
  }
}

// An entry of the tree's arrays at a byte offset. The update walks the tree by byte offsets: the
// handheld's halfword loads take an offset register but cannot scale an index, and one offset
// serves the counts and the parents alike. may_alias: the offset is taken from the array's bytes;
// it is twice an index, so the entry is aligned.
using TreeEntry [[gnu::may_alias]] = std::uint16_t;

inline TreeEntry& treeEntryAt(void* array, std::int32_t offset) {
  return *static_cast<TreeEntry*>(
      __builtin_assume_aligned(static_cast<unsigned char*>(array) + offset, alignof(TreeEntry)));
}

// The node at c, whose count k just outgrew the next one's: swapped with the last node of a
// smaller count, each keeping its children. Returns the node's new position.
inline std::int32_t moveOutgrownNode(const AdaptiveHuffmanTree& tree, std::int32_t c) {
  const std::uint16_t k = tree.freq[c];
  std::int32_t l = c + 1;
  while (k > tree.freq[l + 1]) ++l;
  tree.freq[c] = tree.freq[l];
  tree.freq[l] = k;
  const std::int32_t i = tree.child[c];
  tree.parent[i] = static_cast<std::int16_t>(l);
  if (i < kNodeCount) tree.parent[i + 1] = static_cast<std::int16_t>(l);
  const std::int32_t j = tree.child[l];
  tree.child[l] = static_cast<std::int16_t>(i);
  tree.parent[j] = static_cast<std::int16_t>(c);
  if (j < kNodeCount) tree.parent[j + 1] = static_cast<std::int16_t>(c);
  tree.child[c] = static_cast<std::int16_t>(j);
  return l;
}

// Counts one more occurrence of the symbol, from its leaf up to the root, moving a node whose
// count outgrows the next ones' above them. Rebuilds first when the root's count reached
// kMaxFreq, and returns true then.
template <class MoveBytes>
bool updateHuffmanTree(const AdaptiveHuffmanTree& tree, std::int32_t symbol, MoveBytes moveBytes) {
  const bool rebuilt = tree.freq[kRoot] == kMaxFreq;
  if (rebuilt) rebuildHuffmanTree(tree, moveBytes);
  void* const counts = tree.freq;
  void* const nextCounts = tree.freq + 1;
  void* const parents = tree.parent;
  std::int32_t at = 2 * tree.parent[kNodeCount + symbol];
  do {
    // Counts stay at most kMaxFreq, so the sum needs no cut back to 16 bits.
    const std::uint32_t k = treeEntryAt(counts, at) + 1u;
    treeEntryAt(counts, at) = static_cast<std::uint16_t>(k);
    if (k > treeEntryAt(nextCounts, at)) at = 2 * moveOutgrownNode(tree, at / 2);
    at = 2 * treeEntryAt(parents, at);
  } while (at != 0);
  return rebuilt;
}

// The symbol whose code nextBit() spells, one bit (0 or 1) per step from the root: 0 takes a
// node's first child, 1 the second. Leaves the counts as they are.
template <class NextBit>
std::int32_t readHuffmanSymbol(const AdaptiveHuffmanTree& tree, NextBit nextBit) {
  std::int32_t c = tree.child[kRoot];
  while (c < kNodeCount) c = tree.child[c + nextBit()];
  return c - kNodeCount;
}

// The path from the root to the symbol's leaf; a node at an odd position is a second child.
// Length 0 would mean a path of more than 64 steps: counts of at most kMaxFreq, kept in sibling
// order, keep the tree far shallower than that.
inline HuffmanCode huffmanCodeOf(const AdaptiveHuffmanTree& tree, std::int32_t symbol) {
  HuffmanCode code{0, 0};
  for (std::int32_t node = tree.parent[kNodeCount + symbol]; node != kRoot;
       node = tree.parent[node]) {
    if (code.length == 64) return HuffmanCode{0, 0};
    code.bits |= static_cast<std::uint64_t>(node & 1) << code.length;
    ++code.length;
  }
  return code;
}

}  // namespace vexo
