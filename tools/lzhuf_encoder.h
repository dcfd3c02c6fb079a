// The LZHUF encoder of the book tool: writes the stream the applet's decoder reads, the 4-byte
// little-endian length followed by the coded bits, most significant bit of each byte first.
// It streams: the text is fed in pieces and only the window and a little output are held.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <span>
#include <vector>

#include "text/adaptive_huffman_tree.h"
#include "tools/lzss_match_finder.h"

namespace vexo::tools {

using ByteSink = std::function<void(std::span<const std::uint8_t>)>;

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
  void encodeAvailable(bool atEnd);
  void encodeStep();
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
// Streams a file into a stream written to `out`; throws std::runtime_error when the file cannot
// be read or is too long for the 32-bit length.
void compressFile(const std::filesystem::path& input, std::ostream& out);

}  // namespace vexo::tools
