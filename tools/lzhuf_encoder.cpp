/*
 * Compresses text into an LZHUF stream: the text's length in four bytes, then literals and matches
 * coded with a Huffman tree that adapts after each symbol. Text given to feed goes to the match
 * finder, encodeAvailable turns it into symbols and positions, and putBits packs these into
 * output_, which is passed to the sink in large pieces. The length is announced to the
 * constructor, feed may be called many times, and finish once, after exactly that many bytes.
 * compressBytes and compressFile wrap this sequence for memory and for files.
 */
#include "tools/lzhuf_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace vexo::tools {
namespace {

// A threshold, not a limit: it is tested once after each fed piece, so the sink can receive more
// than this at a time.
constexpr std::size_t kOutputChunk = std::size_t{1} << 16;

constexpr std::array<std::uint32_t, kPositionUpperCount> makePositionCodes() {
  std::array<std::uint32_t, kPositionUpperCount> codes{};
  for (std::uint32_t upper = 0; upper < codes.size(); ++upper) codes[upper] = positionCodeOf(upper);
  return codes;
}

constexpr std::array<std::uint32_t, kPositionUpperCount> kPositionCodes = makePositionCodes();

void moveBytes(void* dst, const void* src, std::uint32_t count) { std::memmove(dst, src, count); }

}  // namespace

LzhufEncoder::LzhufEncoder(std::uint32_t uncompressedLength, ByteSink sink)
    : sink_(std::move(sink)), announcedLength_(uncompressedLength) {
  initHuffmanTree(tree());
  // The length goes out low byte first, so 1000 becomes E8 03 00 00. These bytes bypass putBits
  // and are not part of codedBitCount_.
  for (int shift = 0; shift < 32; shift += 8) {
    output_.push_back(static_cast<std::uint8_t>(uncompressedLength >> shift));
  }
}

void LzhufEncoder::feed(std::span<const std::uint8_t> text) {
  if (finished_) throw std::logic_error("LZHUF encoder fed after finish");
  // fedCount_ never exceeds announcedLength_, so the subtraction cannot wrap. The test precedes
  // every change, so a refused piece leaves the encoder as it was.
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
    const std::uint64_t coded = codedBitCount_;
    // Zeros fill the last byte: with 3 bits pending, 5 are added. The count is then restored so
    // that it leaves out the padding.
    putBits(0, 8 - accumulatedBits_);
    codedBitCount_ = coded;
  }
  flushOutput();
  finished_ = true;
}

void LzhufEncoder::encodeAvailable(bool atEnd) {
  const std::int64_t end = matchFinder_.end();
  // Without the end in sight a match may need kMaxMatch bytes of look-ahead; waiting for them
  // makes the output independent of how the text was cut into pieces.
  while (position_ < end && (atEnd || end - position_ >= kMaxMatch)) encodeStep();
  matchFinder_.discardBefore(position_);
  if (output_.size() >= kOutputChunk) flushOutput();
}

// Greedy parsing with the longest match in the window.
void LzhufEncoder::encodeStep() {
  // Near the end of the text a match may cover only the bytes that remain.
  const auto maxLength =
      static_cast<std::int32_t>(std::min<std::int64_t>(kMaxMatch, matchFinder_.end() - position_));
  const LzssMatch match = matchFinder_.longestMatch(position_, maxLength);
  if (match.length > 0) {
    // Match lengths follow the 256 literals in the symbol range: the shortest match, kThreshold +
    // 1 bytes, is symbol 256, and one byte longer is 257. The length goes before the distance.
    putSymbol(256 + match.length - kThreshold - 1);
    putPosition(match.distance);
    position_ += match.length;
  } else {
    putSymbol(matchFinder_.byteAt(position_));
    position_ += 1;
  }
}

void LzhufEncoder::putSymbol(std::int32_t symbol) {
  // The code must be taken from the tree before the update, because a decoder can update its own
  // tree only once it has decoded the symbol. In the other order the two trees would drift apart.
  const HuffmanCode code = huffmanCodeOf(tree(), symbol);
  if (code.length == 0) throw std::logic_error("Huffman code longer than 64 bits");
  putBits(code.bits, code.length);
  if (updateHuffmanTree(tree(), symbol, moveBytes)) ++treeRebuildCount_;
}

void LzhufEncoder::putPosition(std::uint32_t distance) {
  // The upper part of the distance gets a code of varying length from the table, and the low bits
  // follow unchanged.
  const std::uint32_t upper = distance >> kPositionLowBits;
  putBits(kPositionCodes[upper], positionCodeLengthOf(upper));
  putBits(distance & ((1u << kPositionLowBits) - 1), kPositionLowBits);
}

// Bits above `length` must be zero, or the OR below would corrupt those already pending. A 40-bit
// code goes out as its top 32 bits, then its low 8.
void LzhufEncoder::putBits(std::uint64_t bits, int length) {
  // The accumulator keeps fewer than 8 bits between calls, so 32 more always fit.
  while (length > 32) {
    length -= 32;
    putBits(bits >> length, 32);
    bits &= (std::uint64_t{1} << length) - 1;
  }
  // With 101 pending, adding the 7 bits 1100110 makes 1011100110: the byte 10111001 is written and
  // 10 stays pending.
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
  // The sink gets a view of output_, which is cleared right after, so it must use or copy the
  // bytes during the call.
  sink_(output_);
  output_.clear();
}

std::vector<std::uint8_t> compressBytes(std::span<const std::uint8_t> text) {
  // Tested before the cast below, which would otherwise cut the length short. An empty text is
  // accepted and gives just four zero bytes.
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

void compressFile(const std::filesystem::path& input, std::ostream& out) {
  std::error_code error;
  // The size is needed before the first read because the stream begins with it; the loop below
  // checks that the file still has that size.
  const std::uintmax_t size = std::filesystem::file_size(input, error);
  if (error) throw std::runtime_error("cannot read " + input.string() + ": " + error.message());
  if (size > std::numeric_limits<std::uint32_t>::max()) {
    throw std::runtime_error(input.string() + " is longer than 4 GiB - 1 bytes");
  }
  std::ifstream in(input, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + input.string());
  LzhufEncoder encoder(static_cast<std::uint32_t>(size),
                       [&out](std::span<const std::uint8_t> bytes) {
                         out.write(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<std::streamsize>(bytes.size()));
                         // Thrown from inside feed or finish, this ends the compression at the
                         // first failed write.
                         if (!out) throw std::runtime_error("cannot write the compressed stream");
                       });
  std::vector<std::uint8_t> chunk(std::size_t{1} << 20);
  std::uint64_t total = 0;
  while (in) {
    in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    total += got;
    // Tested before feed, so that a growing file is reported by name and not as the encoder's
    // logic_error.
    if (total > size) throw std::runtime_error(input.string() + " grew while it was read");
    encoder.feed(std::span(chunk).first(got));
  }
  // The loop ends alike on end of file and on a read error, so the error is ruled out first;
  // otherwise it would be reported as a file that shrank.
  if (in.bad()) throw std::runtime_error("cannot read " + input.string());
  if (total != size) throw std::runtime_error(input.string() + " shrank while it was read");
  encoder.finish();
}

}  // namespace vexo::tools
