// The adaptive Huffman tree of the LZHUF format, for the encoder: the same node layout, update
// and rebuild as the applet's decoder, so both sides hold the same tree after every symbol.
#pragma once

#include <array>
#include <cstdint>

#include "text/lzhuf_format.h"

namespace vexo::tools {

struct HuffmanCode {
  std::uint64_t bits = 0;  // right-aligned, the first bit (from the root) highest
  int length = 0;
};

class AdaptiveHuffmanTree {
 public:
  AdaptiveHuffmanTree();

  // The code of the symbol in the current tree: the path from the root to its leaf, where a
  // node at an odd position is the second child of its parent.
  HuffmanCode codeOf(std::int32_t symbol) const;
  // Counts one more occurrence of the symbol, rebuilding first when the root reached kMaxFreq.
  void update(std::int32_t symbol);

  std::uint32_t rootFrequency() const { return freq_[kRoot]; }
  std::uint32_t rebuildCount() const { return rebuildCount_; }

 private:
  void rebuild();

  std::array<std::uint32_t, kNodeCount + 1> freq_{};
  std::array<std::int32_t, kNodeCount> child_{};
  std::array<std::int32_t, kNodeCount + kSymbolCount> parent_{};
  std::uint32_t rebuildCount_ = 0;
};

}  // namespace vexo::tools
