/*
 * Keeps a Huffman tree that adapts to the symbols coded so far. Nodes lie in order of rising count
 * with siblings side by side and the root last; a child_ value of kNodeCount or more marks a leaf.
 * codeOf reads the path of a symbol and update then counts it, so a writer and a reader agree only
 * if both update with the same symbols in the same order.
 */
#include "tools/adaptive_huffman_tree.h"

#include <stdexcept>

namespace vexo::tools {

AdaptiveHuffmanTree::AdaptiveHuffmanTree() {
  for (std::int32_t s = 0; s < kSymbolCount; ++s) {
    freq_[static_cast<std::size_t>(s)] = 1;
    child_[static_cast<std::size_t>(s)] = s + kNodeCount;
    parent_[static_cast<std::size_t>(s + kNodeCount)] = s;
  }
  std::size_t i = 0;
  for (std::size_t j = kSymbolCount; j < kNodeCount; ++j) {
    freq_[j] = freq_[i] + freq_[i + 1];
    child_[j] = static_cast<std::int32_t>(i);
    parent_[i] = parent_[i + 1] = static_cast<std::int32_t>(j);
    i += 2;
  }
  // Stops the search in update, which has no bounds check of its own.
  freq_[kNodeCount] = kFreqSentinel;
  // Node 0 is never a parent, so 0 can end the climb in update.
  parent_[kRoot] = 0;
}

HuffmanCode AdaptiveHuffmanTree::codeOf(std::int32_t symbol) const {
  HuffmanCode code;
  std::int32_t node = parent_[static_cast<std::size_t>(kNodeCount + symbol)];
  while (node != kRoot) {
    // A tree whose root count stays at or below kMaxFreq is far shallower than 64 levels.
    if (code.length == 64) throw std::logic_error("Huffman code longer than 64 bits");
    // Sibling pairs start at even indexes, so the low bit tells which of the two a node is. The
    // climb starts at the leaf, which puts the step nearest the root in the highest bit.
    code.bits |= static_cast<std::uint64_t>(node & 1) << code.length;
    ++code.length;
    node = parent_[static_cast<std::size_t>(node)];
  }
  return code;
}

void AdaptiveHuffmanTree::update(std::int32_t symbol) {
  if (freq_[kRoot] == kMaxFreq) rebuild();
  auto c = static_cast<std::size_t>(parent_[static_cast<std::size_t>(kNodeCount + symbol)]);
  do {
    const std::uint32_t k = ++freq_[c];
    // Restores the order by a swap with the last node of a smaller count: 1 1 1 2 with the first
    // raised to 2 becomes 1 1 2 2.
    if (k > freq_[c + 1]) {
      std::size_t l = c + 1;
      while (k > freq_[l + 1]) ++l;
      freq_[c] = freq_[l];
      freq_[l] = k;
      const std::int32_t i = child_[c];
      parent_[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(l);
      // An inner node has two children side by side, and both must point to its new place; a leaf
      // has one entry.
      if (i < kNodeCount) parent_[static_cast<std::size_t>(i + 1)] = static_cast<std::int32_t>(l);
      const std::int32_t j = child_[l];
      child_[l] = i;
      parent_[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(c);
      if (j < kNodeCount) parent_[static_cast<std::size_t>(j + 1)] = static_cast<std::int32_t>(c);
      child_[c] = j;
      c = l;
    }
    c = static_cast<std::size_t>(parent_[c]);
  } while (c != 0);
}

void AdaptiveHuffmanTree::rebuild() {
  ++rebuildCount_;
  std::size_t j = 0;
  for (std::size_t i = 0; i < kNodeCount; ++i) {
    if (child_[i] >= kNodeCount) {
      // Leaves move to the front in their order. Halving rounds up, so a count of 1 stays 1 and
      // never reaches 0.
      freq_[j] = (freq_[i] + 1) / 2;
      child_[j] = child_[i];
      ++j;
    }
  }
  std::size_t i = 0;
  for (j = kSymbolCount; j < kNodeCount; ++j) {
    const std::uint32_t f = freq_[i] + freq_[i + 1];
    // The new parent goes after nodes of equal count, and larger ones move up to make room.
    std::size_t k = j;
    while (f < freq_[k - 1]) --k;
    for (std::size_t m = j; m > k; --m) {
      freq_[m] = freq_[m - 1];
      child_[m] = child_[m - 1];
    }
    freq_[k] = f;
    child_[k] = static_cast<std::int32_t>(i);
    i += 2;
  }
  // Inserting moved nodes about, so parents are set again only once all places are final.
  for (i = 0; i < kNodeCount; ++i) {
    const std::int32_t k = child_[i];
    parent_[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(i);
    if (k < kNodeCount) parent_[static_cast<std::size_t>(k + 1)] = static_cast<std::int32_t>(i);
  }
}

}  // namespace vexo::tools
