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

// Valid bits stand at the top of bitBuffer, the next one in bit 15. The lowest
// undeliveredBitCount of them came from bytes past the end of the file: look-ahead that a
// well-formed stream never consumes.
VEXO_STATE std::uint16_t bitBuffer;
VEXO_STATE std::uint8_t bitCount;
VEXO_STATE std::uint8_t undeliveredBitCount;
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

VEXO_STATE std::uint32_t uncompressedLength;
VEXO_STATE std::uint32_t producedCount;

VEXO_STATE bool copying;
VEXO_STATE std::int32_t matchStart;
VEXO_STATE std::int32_t matchLength;
VEXO_STATE std::int32_t matchCopied;

// The bit helpers run for every bit of the stream: built into their callers, they spare the
// device a call and a return per bit.
[[gnu::always_inline]] inline void refill() {
  while (bitCount <= 8) {
    const std::uint32_t byte = readStreamByte();
    if (streamByteMissing())
      undeliveredBitCount = static_cast<std::uint8_t>(undeliveredBitCount + 8);
    bitBuffer = static_cast<std::uint16_t>(bitBuffer | (byte << (8u - bitCount)));
    bitCount = static_cast<std::uint8_t>(bitCount + 8);
  }
}

[[gnu::always_inline]] inline void consumeBits(std::uint8_t count) {
  if (bitCount - undeliveredBitCount < count) inputExhausted = true;
  bitBuffer = static_cast<std::uint16_t>(bitBuffer << count);
  bitCount = static_cast<std::uint8_t>(bitCount - count);
  if (undeliveredBitCount > bitCount) undeliveredBitCount = bitCount;
}

[[gnu::always_inline]] inline std::int32_t getBit() {
  refill();
  const std::int32_t bit = bitBuffer >> 15;
  consumeBits(1);
  return bit;
}

[[gnu::always_inline]] inline std::uint32_t getByte() {
  refill();
  const std::uint32_t byte = static_cast<std::uint32_t>(bitBuffer >> 8);
  consumeBits(8);
  return byte;
}

std::int32_t decodeChar() {
  const std::int32_t symbol = readHuffmanSymbol(tree, getBit);
  updateHuffmanTree(tree, symbol, moveBlock);
  return symbol;
}

std::int32_t decodePosition() {
  const std::uint32_t first = getByte();
  const std::uint32_t upper = kPositionUpper[first];
  std::uint32_t bits = first;
  for (std::int32_t n = kPositionCodeLength[first] - 2; n > 0; --n) {
    bits = (bits << 1) + static_cast<std::uint32_t>(getBit());
  }
  return static_cast<std::int32_t>((upper << kPositionLowBits) |
                                   (bits & ((1u << kPositionLowBits) - 1)));
}

std::uint8_t produce(std::uint8_t byte) {
  ring[ringPos] = byte;
  ringPos = (ringPos + 1) & kRingMask;
  ++producedCount;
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
  uncompressedLength = length;
  initHuffmanTree(tree);
  for (std::int32_t i = 0; i < kRingStart; ++i) ring[i] = kRingFill;
  ringPos = kRingStart;
  copying = false;
  producedCount = 0;
}

std::uint8_t decodeNextByte() {
  if (inputExhausted) return 0;
  for (;;) {
    if (!copying) {
      const std::int32_t symbol = decodeChar();
      if (symbol < kLiteralCount) {
        if (inputExhausted) return 0;
        return produce(static_cast<std::uint8_t>(symbol));
      }
      const std::int32_t distance = decodePosition();
      if (inputExhausted) return 0;
      copying = true;
      matchStart = (ringPos - distance - 1) & kRingMask;
      matchLength = symbol - kLiteralCount + kThreshold + 1;
      matchCopied = 0;
    }
    if (matchCopied < matchLength) {
      const std::uint8_t byte = ring[(matchStart + matchCopied) & kRingMask];
      ++matchCopied;
      return produce(byte);
    }
    copying = false;
  }
}

bool decodeAtEnd() { return producedCount >= uncompressedLength || inputExhausted; }

bool decodeInputExhausted() { return inputExhausted; }

}  // namespace vexo
