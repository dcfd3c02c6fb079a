#include "text/lzhuf_decoder.h"

#include "host/applet_state.h"
#include "text/adaptive_huffman_tree.h"
#include "text/book_stream.h"
#include "text/lzhuf_format.h"

namespace vexo {
namespace {

static_assert(kPositionUpper[0x00] == 0 && kPositionUpper[0x1F] == 0);
static_assert(kPositionUpper[0x20] == 1 && kPositionUpper[0x2F] == 1);
static_assert(kPositionUpper[0x50] == 4 && kPositionUpper[0x57] == 4);
static_assert(kPositionUpper[0x90] == 12 && kPositionUpper[0x93] == 12);
static_assert(kPositionUpper[0xC0] == 24 && kPositionUpper[0xC1] == 24);
static_assert(kPositionUpper[0xF0] == 48 && kPositionUpper[0xFF] == 63);
static_assert(kPositionCodeLength[0x00] == 3 && kPositionCodeLength[0xFF] == 8);

constexpr std::int32_t kRingMask = kRingSize - 1;
constexpr std::int32_t kLiteralCount = 256;

VEXO_STATE std::uint8_t ring[kRingSize];
VEXO_STATE std::int32_t ringPos;

// Valid bits stand at the top of bitBuffer, the next one in bit 31, and every bit below them is
// 0. The lowest undeliveredBitCount of them came from bytes past the end of the file: look-ahead
// that a well-formed stream never consumes.
VEXO_STATE std::uint32_t bitBuffer;
VEXO_STATE std::int32_t bitCount;
VEXO_STATE std::int32_t undeliveredBitCount;
VEXO_STATE bool inputExhausted;

// Codes the literals and match lengths.
VEXO_STATE HuffmanFreqs freq;
VEXO_STATE HuffmanChildren child;
VEXO_STATE HuffmanParents parent;
constexpr AdaptiveHuffmanTree tree{freq, child, parent};
// A rebuild moves its blocks with the applet's own memmove rather than the host's memCopy: a
// rebuild makes hundreds of moves, and a firmware call for each cost more than the move.
constexpr auto moveBlock = [](void* dst, const void* src, std::uint32_t count) {
  __builtin_memmove(dst, src, count);
};

// Text bytes still to come: the length header's count less those delivered, 0 once the input is
// exhausted. One comparison then tells the end.
VEXO_STATE std::uint32_t remainingLength;

// The match being copied: the window position of its next byte, and how many bytes of it are
// still to come (0 when there is none).
VEXO_STATE std::int32_t matchFrom;
VEXO_STATE std::int32_t matchRemaining;

void exhaustInput() {
  inputExhausted = true;
  remainingLength = 0;
}

// Brings the bit buffer to at least 25 valid bits, so that a refill serves several codes. First
// settles whether a bit from past the end of the file was used: the count of valid bits only
// falls between two refills, so this comes to the same as a check for every bit. Flattened: the
// book stream's byte reading is built in, which spares a call for every byte of the stream.
[[gnu::noinline, gnu::flatten]] void refillBits() {
  std::uint32_t bits = bitBuffer;
  std::int32_t count = bitCount;
  std::int32_t undelivered = undeliveredBitCount;
  if (count < undelivered) {
    exhaustInput();
    undelivered = count;
  }
  while (count <= 24) {
    const std::uint32_t byte = readStreamByte();
    if (streamByteMissing()) undelivered += 8;
    bits |= byte << (24 - count);
    count += 8;
  }
  bitBuffer = bits;
  bitCount = count;
  undeliveredBitCount = undelivered;
}

// The bit buffer in registers while one code is read: taken from the module state, given back
// by done(), which also settles whether the code used a bit from past the end of the file.
class BitReader {
 public:
  BitReader() : bits_(bitBuffer), count_(bitCount) {}
  BitReader(const BitReader&) = delete;
  BitReader& operator=(const BitReader&) = delete;

  [[gnu::always_inline]] std::int32_t bit() {
    if (count_ == 0) refill();
    const auto bit = static_cast<std::int32_t>(bits_ >> 31);
    bits_ <<= 1;
    --count_;
    return bit;
  }

  // The next `count` bits (1 to 25), the first one highest.
  [[gnu::always_inline]] std::uint32_t take(std::int32_t count) {
    if (count_ < count) refill();
    const std::uint32_t value = bits_ >> (32 - count);
    bits_ <<= count;
    count_ -= count;
    return value;
  }

  [[gnu::always_inline]] void done() {
    bitBuffer = bits_;
    bitCount = count_;
    if (count_ < undeliveredBitCount) {
      exhaustInput();
      undeliveredBitCount = count_;
    }
  }

 private:
  // Out of line, through the module state, so that the buffer stays in registers on the way
  // that needs no refill.
  [[gnu::always_inline]] void refill() {
    bitBuffer = bits_;
    bitCount = count_;
    refillBits();
    bits_ = bitBuffer;
    count_ = bitCount;
  }

  std::uint32_t bits_;
  std::int32_t count_;
};

// Kept out of its callers: in a function of its own the tree walk keeps its bit buffer and node
// in registers, where the line breaker's own values would crowd them out.
[[gnu::noinline]] std::int32_t decodeChar() {
  BitReader input;
  const std::int32_t symbol = readHuffmanSymbol(tree, [&input] { return input.bit(); });
  input.done();
  updateHuffmanTree(tree, symbol, moveBlock);
  return symbol;
}

// The distance's first 8 bits name its upper six bits and how many more bits follow; the low six
// bits of the distance are the last six of all these bits.
std::int32_t decodePosition() {
  BitReader input;
  const std::uint32_t first = input.take(8);
  const std::int32_t more = kPositionCodeLength[first] - 2;
  const std::uint32_t bits = (first << more) | input.take(more);
  input.done();
  return static_cast<std::int32_t>(
      (static_cast<std::uint32_t>(kPositionUpper[first]) << kPositionLowBits) |
      (bits & ((1u << kPositionLowBits) - 1)));
}

std::uint8_t produce(std::uint8_t byte) {
  ring[ringPos] = byte;
  ringPos = (ringPos + 1) & kRingMask;
  --remainingLength;
  return byte;
}

}  // namespace

void decodeBegin() {
  bitBuffer = 0;
  bitCount = 0;
  undeliveredBitCount = 0;
  inputExhausted = false;
  std::uint32_t length = 0;
  for (std::uint32_t shift = 0; shift < 32; shift += 8) {
    length |= static_cast<std::uint32_t>(readStreamByte()) << shift;
  }
  remainingLength = length;
  initHuffmanTree(tree);
  for (std::int32_t i = 0; i < kRingStart; ++i) ring[i] = kRingFill;
  ringPos = kRingStart;
  matchRemaining = 0;
}

std::uint8_t decodeNextByte() {
  if (remainingLength == 0) return 0;
  if (matchRemaining == 0) {
    const std::int32_t symbol = decodeChar();
    if (inputExhausted) return 0;
    if (symbol < kLiteralCount) return produce(static_cast<std::uint8_t>(symbol));
    const std::int32_t distance = decodePosition();
    if (inputExhausted) return 0;
    matchFrom = (ringPos - distance - 1) & kRingMask;
    matchRemaining = symbol - kLiteralCount + kThreshold + 1;
  }
  // One byte at a time, so that a match may overlap the bytes it is producing.
  const std::uint8_t byte = ring[matchFrom];
  matchFrom = (matchFrom + 1) & kRingMask;
  --matchRemaining;
  return produce(byte);
}

bool decodeAtEnd() { return remainingLength == 0; }

bool decodeInputExhausted() { return inputExhausted; }

}  // namespace vexo
