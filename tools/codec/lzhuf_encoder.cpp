/*
 * Turns text that arrives in pieces into LZSS steps coded with an adaptive Huffman tree. feed()
 * hands bytes to the match finder and encodeAvailable() takes them out in blocks; parseBlock()
 * prices a block, picks its cheapest path and codes it through putSymbol() and putPosition(),
 * which both end in putBits(). Finished bytes gather in output_ until flushOutput() passes them to
 * the sink. position_ marks the first byte not coded yet. The order of calls is fixed: construct
 * with the total length, feed exactly that much, then call finish() once, as compressBytes() and
 * compressFile() do.
 */
#include "tools/codec/lzhuf_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

namespace vexo::tools {
namespace {

constexpr std::size_t kInputChunk = std::size_t{1} << 20;
constexpr std::size_t kOutputChunk = std::size_t{1} << 16;
constexpr std::int64_t kParseBlock = 4096;
// How many of the longest lengths of each rung the parse weighs; one shorter than the longest
// can leave the next match a better start.
constexpr std::int32_t kRungLengths = 2;
// Positions the finder skips, which makes the parse about twice as fast for some 0.7% of
// output on prose: one that a match reaches as cheaply as the literal before it would, and
// those inside a match of kSkippedMatch bytes or more but its last kSearchedTail, where a match
// of the same source is all the finder would find again.
constexpr std::int32_t kSkippedMatch = 6;
constexpr std::int32_t kSearchedTail = 2;

// Evaluated at compile time, so putPosition() only has to index the table with the upper bits of a
// distance.
constexpr std::array<std::uint32_t, kPositionUpperCount> makePositionCodes() {
  std::array<std::uint32_t, kPositionUpperCount> codes{};
  for (std::uint32_t upper = 0; upper < codes.size(); ++upper) codes[upper] = positionCodeOf(upper);
  return codes;
}

constexpr std::array<std::uint32_t, kPositionUpperCount> kPositionCodes = makePositionCodes();

// The bits of a distance, by its upper six bits: its prefix code and the six low bits.
constexpr std::array<std::uint32_t, kPositionUpperCount> makeDistanceBits() {
  std::array<std::uint32_t, kPositionUpperCount> bits{};
  for (std::uint32_t upper = 0; upper < bits.size(); ++upper) {
    bits[upper] = positionCodeLengthOf(upper) + std::uint32_t{kPositionLowBits};
  }
  return bits;
}

constexpr std::array<std::uint32_t, kPositionUpperCount> kDistanceBits = makeDistanceBits();

// Handed to updateHuffmanTree() as its way to move bytes; memmove gives the right result even when
// the two ranges overlap.
void moveBytes(void* dst, const void* src, std::uint32_t count) { std::memmove(dst, src, count); }

}  // namespace

LzhufEncoder::LzhufEncoder(std::uint32_t uncompressedLength, ByteSink sink)
    : sink_(std::move(sink)), announcedLength_(uncompressedLength) {
  initHuffmanTree(tree());
  // The least significant byte goes first: a length of 0x00012345 gives 45 23 01 00. The bytes
  // bypass putBits(), which keeps them out of codedBitCount_, and wait in output_ for the first
  // flush.
  for (int shift = 0; shift < 32; shift += 8) {
    output_.push_back(static_cast<std::uint8_t>(uncompressedLength >> shift));
  }
}

void LzhufEncoder::feed(std::span<const std::uint8_t> text) {
  if (finished_) throw std::logic_error("LZHUF encoder fed after finish");
  // The subtraction cannot wrap, because this check keeps fedCount_ from ever passing
  // announcedLength_. It runs before anything changes, so a refused piece leaves the encoder as it
  // was.
  if (text.size() > announcedLength_ - fedCount_) {
    throw std::logic_error("LZHUF encoder fed more than the announced length");
  }
  fedCount_ += text.size();
  matchFinder_.append(text);
  encodeAvailable(false);
}

void LzhufEncoder::finish() {
  if (finished_) throw std::logic_error("LZHUF encoder finished twice");
  if (fedCount_ != announcedLength_) {
    throw std::logic_error("LZHUF encoder fed " + std::to_string(fedCount_) + " bytes, announced " +
                           std::to_string(announcedLength_));
  }
  encodeAvailable(true);
  if (accumulatedBits_ > 0) {
    // putBits() counts the padding as well, so the count is saved and put back. With 3 bits left
    // over, 5 zero bits complete the byte and the count stays the same.
    const std::uint64_t coded = codedBitCount_;
    putBits(0, 8 - accumulatedBits_);
    codedBitCount_ = coded;
  }
  flushOutput();
  finished_ = true;
}

void LzhufEncoder::encodeAvailable(bool atEnd) {
  const std::int64_t end = matchFinder_.end();
  // Blocks start at fixed positions and see no byte past their end, so the output does not
  // depend on how the text was cut into pieces.
  while (position_ < end && (atEnd || end - position_ >= kParseBlock)) {
    // With 5000 bytes waiting, one block of 4096 is coded and 904 stay for the next call, unless
    // atEnd makes them a short last block.
    parseBlock(std::min(end, position_ + kParseBlock));
  }
  matchFinder_.discardBefore(position_);
  if (output_.size() >= kOutputChunk) flushOutput();
}

void LzhufEncoder::parseBlock(std::int64_t blockEnd) {
  std::array<std::uint32_t, kSymbolCount> symbolBits{};
  for (std::int32_t symbol = 0; symbol < kSymbolCount; ++symbol) {
    symbolBits[static_cast<std::size_t>(symbol)] =
        static_cast<std::uint32_t>(huffmanCodeOf(tree(), symbol).length);
  }
  const auto count = static_cast<std::size_t>(blockEnd - position_);
  // nodes_[k] describes the cheapest way found so far to the place k bytes into the block; the
  // largest value marks a place nothing has reached yet.
  nodes_.assign(count + 1, ParseNode{std::numeric_limits<std::uint32_t>::max(), 0, 0});
  nodes_[0].bits = 0;
  const auto arrive = [this](std::size_t at, std::uint32_t bits, std::int32_t length,
                             std::uint32_t distance) {
    // On a tie the first arrival stays. Since i only grows, that is the step that started further
    // back, so a match is kept over a later literal of equal price.
    if (bits < nodes_[at].bits) {
      nodes_[at] = {bits, static_cast<std::int16_t>(length), static_cast<std::uint16_t>(distance)};
    }
  };
  std::size_t searchFrom = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t position = position_ + static_cast<std::int64_t>(i);
    const std::uint32_t here = nodes_[i].bits;
    // The literal is entered before any skip, so even a position that is not searched passes a
    // price on. Steps only lead forward, which makes nodes_[i] final by the time the loop reads
    // it.
    arrive(i + 1, here + symbolBits[matchFinder_.byteAt(position)], 1, 0);
    if (nodes_[i + 1].bits <= here || i < searchFrom) continue;
    const auto maxLength =
        static_cast<std::int32_t>(std::min<std::int64_t>(kMaxMatch, blockEnd - position));
    const std::span<const LzssMatch> ladder = matchFinder_.findMatches(position, maxLength);
    std::int32_t shortest = kThreshold + 1;
    for (const LzssMatch& rung : ladder) {
      const std::uint32_t matchBits = here + kDistanceBits[rung.distance >> kPositionLowBits];
      // After a rung of length 3, shortest is 4; a next rung of length 10 is then tried at 9 and
      // 10. The lower bound keeps a length of the rung below from being priced again at this
      // rung's greater distance.
      for (std::int32_t length = std::max(shortest, rung.length - kRungLengths + 1);
           length <= rung.length; ++length) {
        arrive(i + static_cast<std::size_t>(length),
               matchBits + symbolBits[static_cast<std::size_t>(256 + length - kThreshold - 1)],
               length, rung.distance);
      }
      shortest = rung.length + 1;
    }
    if (!ladder.empty() && ladder.back().length >= kSkippedMatch) {
      // A match of 10 bytes found at i = 0 sets this to 8: positions 1 to 7 are not searched, 8
      // and 9 are.
      searchFrom = i + static_cast<std::size_t>(ladder.back().length - kSearchedTail);
    }
  }

  path_.clear();
  // A node knows only the step that arrives at it, so the path is traced from the block's end to
  // its start. path_ therefore holds the last step first and is coded in reverse.
  for (std::size_t at = count; at > 0; at -= static_cast<std::size_t>(nodes_[at].length)) {
    path_.push_back(nodes_[at]);
  }
  for (auto step = path_.rbegin(); step != path_.rend(); ++step) {
    if (step->length == 1) {
      putSymbol(matchFinder_.byteAt(position_));
    } else {
      // Match lengths follow the 256 byte values in the alphabet: the shortest match, 3 bytes, is
      // symbol 256, and 10 bytes is 263.
      putSymbol(256 + step->length - kThreshold - 1);
      putPosition(step->distance);
    }
    position_ += step->length;
  }
}

void LzhufEncoder::putSymbol(std::int32_t symbol) {
  // The code must be taken before the tree is updated: a decoder can adapt its tree only after it
  // has read the symbol, so it still holds the earlier one.
  const HuffmanCode code = huffmanCodeOf(tree(), symbol);
  if (code.length == 0) throw std::logic_error("Huffman code longer than 64 bits");
  putBits(code.bits, code.length);
  if (updateHuffmanTree(tree(), symbol, moveBytes)) ++treeRebuildCount_;
}

void LzhufEncoder::putPosition(std::uint32_t distance) {
  // With six low bits, distance 130 splits into upper part 2, sent as its prefix code, and low
  // part 2, sent as it is.
  const std::uint32_t upper = distance >> kPositionLowBits;
  putBits(std::uint64_t{kPositionCodes[upper]} << kPositionLowBits |
              (distance & ((1u << kPositionLowBits) - 1)),
          positionCodeLengthOf(upper) + kPositionLowBits);
}

// `bits` must have nothing set above `length`, or the OR below would spoil bits already waiting. A
// 40-bit code goes out as its upper 32 bits, then its lower 8. With 5 bits waiting, 6 more make
// 11: one byte leaves and 3 bits stay.
void LzhufEncoder::putBits(std::uint64_t bits, int length) {
  // The accumulator keeps fewer than 8 bits between calls, so 32 more always fit.
  while (length > 32) {
    length -= 32;
    putBits(bits >> length, 32);
    bits &= (std::uint64_t{1} << length) - 1;
  }
  bitAccumulator_ = bitAccumulator_ << length | bits;
  accumulatedBits_ += length;
  codedBitCount_ += static_cast<std::uint64_t>(length);
  while (accumulatedBits_ >= 8) {
    accumulatedBits_ -= 8;
    output_.push_back(static_cast<std::uint8_t>(bitAccumulator_ >> accumulatedBits_));
  }
  bitAccumulator_ &= (std::uint64_t{1} << accumulatedBits_) - 1;
}

void LzhufEncoder::flushOutput() {
  if (output_.empty()) return;
  sink_(output_);
  output_.clear();
}

std::vector<std::uint8_t> compressBytes(std::span<const std::uint8_t> text) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("text longer than a 32-bit length");
  }
  std::vector<std::uint8_t> stream;
  LzhufEncoder encoder(static_cast<std::uint32_t>(text.size()),
                       [&stream](std::span<const std::uint8_t> bytes) {
                         stream.insert(stream.end(), bytes.begin(), bytes.end());
                       });
  encoder.feed(text);
  encoder.finish();
  return stream;
}

void compressFile(const std::filesystem::path& input, const ByteSink& sink,
                  const ProgressCallback& progress) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(input, error);
  if (error) throw std::runtime_error("cannot read " + input.string() + ": " + error.message());
  if (size > std::numeric_limits<std::uint32_t>::max()) {
    throw std::runtime_error(input.string() + " is longer than 4 GiB - 1 bytes");
  }
  FileSource source(input);
  LzhufEncoder encoder(static_cast<std::uint32_t>(size), sink);
  std::uint64_t total = 0;
  readAll(source, kInputChunk, [&](std::span<const std::uint8_t> bytes) {
    total += bytes.size();
    // The length went out first, in the stream's header.
    if (total > size) throw std::runtime_error(input.string() + " grew while it was read");
    encoder.feed(bytes);
    if (progress) progress("compressing", total, size);
  });
  // Checked before finish(), so that the error names the file instead of being the encoder's
  // logic_error about its count.
  if (total != size) throw std::runtime_error(input.string() + " shrank while it was read");
  encoder.finish();
}

}  // namespace vexo::tools
