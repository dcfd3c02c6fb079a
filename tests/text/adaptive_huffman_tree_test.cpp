/*
 * Checks the adaptive Huffman tree when freshly built, through long runs of updates and across the
 * rebuilds that a full root count sets off. The fixture owns the count, child and parent arrays,
 * and the tree works on them, so tests change it through the tree and inspect the arrays directly.
 * Each test starts from a newly initialised tree and relies on one full consistency check, which
 * also encodes and decodes each symbol.
 */
#include "text/adaptive_huffman_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace vexo {
namespace {

class AdaptiveHuffmanTreeTest : public ::testing::Test {
 protected:
  AdaptiveHuffmanTreeTest() { initHuffmanTree(tree); }

  // Returns whether this update rebuilt the tree. The callback uses memmove, which allows the
  // source and target to overlap.
  bool update(std::int32_t symbol) {
    return updateHuffmanTree(tree, symbol, [](void* dst, const void* src, std::uint32_t count) {
      std::memmove(dst, src, count);
    });
  }

  std::uint32_t leafCount(std::int32_t symbol) const {
    // Goes through the parent link because updates may move a symbol's leaf to another node.
    return freq[tree.parent[kNodeCount + symbol]];
  }

  // The sibling property, the links both ways, and every code reading back as its symbol.
  ::testing::AssertionResult isConsistent() const {
    for (std::int32_t n = 0; n + 1 < kNodeCount; ++n) {
      if (freq[n] > freq[n + 1]) return ::testing::AssertionFailure() << "order at " << n;
    }
    if (freq[kRoot] > kMaxFreq) return ::testing::AssertionFailure() << "root " << freq[kRoot];
    if (freq[kNodeCount] != kFreqSentinel) return ::testing::AssertionFailure() << "sentinel";
    std::int32_t leaves = 0;
    for (std::int32_t n = 0; n < kNodeCount; ++n) {
      // A value of kNodeCount or more marks a leaf; any other is the even index of the first of
      // two adjacent children.
      const std::int32_t c = child[n];
      if (c >= kNodeCount) {
        ++leaves;
        if (parent[c] != n) return ::testing::AssertionFailure() << "leaf link at " << n;
      } else if (c % 2 != 0 || parent[c] != n || parent[c + 1] != n ||
                 freq[n] != freq[c] + freq[c + 1]) {
        return ::testing::AssertionFailure() << "node " << n;
      }
    }
    if (leaves != kSymbolCount) return ::testing::AssertionFailure() << leaves << " leaves";
    for (std::int32_t s = 0; s < kSymbolCount; ++s) {
      const HuffmanCode code = huffmanCodeOf(tree, s);
      std::int32_t step = code.length;
      // Feeds the code back highest bit first: length 3 reads bits 2, 1, 0 and leaves step at 0.
      // Reading too few or too many bits leaves another value, which fails below.
      const std::int32_t read = readHuffmanSymbol(tree, [&] {
        --step;
        return step < 0 ? 0 : static_cast<std::int32_t>(code.bits >> step & 1);
      });
      if (code.length == 0 || read != s || step != 0) {
        return ::testing::AssertionFailure() << "symbol " << s << " reads as " << read;
      }
    }
    return ::testing::AssertionSuccess();
  }

  // The arrays must stay declared before the tree, which is built from them.
  HuffmanFreqs freq{};
  HuffmanChildren child{};
  HuffmanParents parent{};
  AdaptiveHuffmanTree tree{freq, child, parent};
};

TEST_F(AdaptiveHuffmanTreeTest, StartsWithEverySymbolCountedOnce) {
  EXPECT_TRUE(isConsistent());
  EXPECT_EQ(freq[kRoot], static_cast<std::uint32_t>(kSymbolCount));
  for (std::int32_t s = 0; s < kSymbolCount; ++s) {
    EXPECT_EQ(leafCount(s), 1u);
    // Equal counts give a nearly balanced tree, so code lengths differ by one at most.
    const std::int32_t length = huffmanCodeOf(tree, s).length;
    EXPECT_TRUE(length == 8 || length == 9) << s << ": " << length;
  }
}

TEST_F(AdaptiveHuffmanTreeTest, StaysAHuffmanTreeThroughUpdatesAndRebuilds) {
  // Skewed like text: a few symbols often, most rarely.
  std::mt19937 random(11);
  std::geometric_distribution<std::int32_t> skewed(0.05);
  std::int32_t rebuilds = 0;
  for (std::int32_t n = 1; n <= 200000; ++n) {
    const std::int32_t symbol = skewed(random) % kSymbolCount;
    // Taken before the update, which changes the root's count.
    const bool rootWasFull = freq[kRoot] == kMaxFreq;
    const bool rebuilt = update(symbol);
    EXPECT_EQ(rebuilt, rootWasFull) << n;
    if (rebuilt) ++rebuilds;
    // The full check walks all nodes and symbols, so it runs only after a rebuild or every 5000
    // updates.
    if (rebuilt || n % 5000 == 0) {
      ASSERT_TRUE(isConsistent()) << "after " << n << " updates";
    }
  }
  EXPECT_GE(rebuilds, 5);
  // A frequent symbol has a shorter code than a rare one.
  EXPECT_LT(huffmanCodeOf(tree, 0).length, huffmanCodeOf(tree, 300).length);
}

TEST_F(AdaptiveHuffmanTreeTest, RebuildHalvesEveryLeafsCountUpward) {
  // Only symbols 0 to 39 are updated, so the others keep a count of 1 and test the rounding.
  std::mt19937 random(5);
  while (freq[kRoot] < kMaxFreq) update(static_cast<std::int32_t>(random() % 40));
  std::vector<std::uint32_t> before(kSymbolCount);
  for (std::int32_t s = 0; s < kSymbolCount; ++s)
    before[static_cast<std::size_t>(s)] = leafCount(s);
  ASSERT_TRUE(update(7));
  for (std::int32_t s = 0; s < kSymbolCount; ++s) {
    // A count of 7 becomes 4 and a count of 1 stays 1. Symbol 7 has one more, as its own update is
    // counted after the halving.
    EXPECT_EQ(leafCount(s), (before[static_cast<std::size_t>(s)] + 1) / 2 + (s == 7 ? 1 : 0)) << s;
  }
  EXPECT_TRUE(isConsistent());
}

}  // namespace
}  // namespace vexo
