// The LZHUF encoder of the book tool: writes the stream the applet's decoder reads, the 4-byte
// little-endian length followed by the coded bits, most significant bit of each byte first.
// It streams: the text is fed in pieces and only the window, a block being parsed and a little
// output are held.
//
// The text is parsed 4 KiB at a time, along the path through the block that costs the fewest
// bits at the code lengths the Huffman tree has when the block begins: from each position a
// literal, or a match of one of the longest lengths of each rung of the position's match ladder
// (a shorter match than the longest can leave the next one a better start). The tree adapts
// while the block is coded, so those prices are close estimates; no match runs past the
// block's end. On prose this gives about 5% less than taking the longest match every time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "text/adaptive_huffman_tree.h"
#include "tools/codec/lzss_match_finder.h"
#include "tools/files/byte_source.h"

namespace vexo::tools {

class LzhufEncoder {
 public:
  // Writes the length header at once, so the text's length must be known before it is fed:
  // exactly that many bytes must be fed before finish().
  LzhufEncoder(std::uint32_t uncompressedLength, ByteSink sink);

  void feed(std::span<const std::uint8_t> text);
  // Codes what is left, pads the last byte with zero bits and hands out the rest of the output.
  // Throws std::logic_error when the bytes fed differ from the announced length.
  void finish();

  // Coded bits so far, without the header and the final padding.
  std::uint64_t codedBitCount() const { return codedBitCount_; }
  // How often the Huffman tree was rebuilt because its root's count reached kMaxFreq.
  std::uint32_t treeRebuildCount() const { return treeRebuildCount_; }

 private:
  // One parse step: how the path arrives at a position of the block.
  struct ParseNode {
    std::uint32_t bits;      // the cheapest price of the block up to here
    std::int16_t length;     // of the step that arrives here: 1 for a literal
    std::uint16_t distance;  // of a match
  };

  void encodeAvailable(bool atEnd);
  void parseBlock(std::int64_t blockEnd);
  void putSymbol(std::int32_t symbol);
  void putPosition(std::uint32_t distance);
  void putBits(std::uint64_t bits, int length);
  void flushOutput();
  AdaptiveHuffmanTree tree() { return {freq_, child_, parent_}; }

  ByteSink sink_;
  std::uint32_t announcedLength_;
  std::uint64_t fedCount_ = 0;
  bool finished_ = false;

  LzssMatchFinder matchFinder_;
  std::int64_t position_ = kRingStart;
  std::vector<ParseNode> nodes_;
  std::vector<ParseNode> path_;
  HuffmanFreqs freq_{};
  HuffmanChildren child_{};
  HuffmanParents parent_{};
  std::uint32_t treeRebuildCount_ = 0;
  std::uint64_t bitAccumulator_ = 0;
  int accumulatedBits_ = 0;
  std::uint64_t codedBitCount_ = 0;
  std::vector<std::uint8_t> output_;
};

// The whole stream of a text held in memory.
std::vector<std::uint8_t> compressBytes(std::span<const std::uint8_t> text);
// Streams a file into a stream handed to `sink`, telling `progress` ("compressing") how much of
// it is done. Throws std::runtime_error naming the file when it cannot be read, is too long for
// the 32-bit length, or grows or shrinks while it is read.
void compressFile(const std::filesystem::path& input, const ByteSink& sink,
                  const ProgressCallback& progress = nullptr);

}  // namespace vexo::tools
