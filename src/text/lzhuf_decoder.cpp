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
// Bytes a run decodes ahead of their delivery, at least; well below the window's size, so that a
// run never overwrites a byte not yet delivered.
constexpr std::int32_t kRunBytes = 256;
static_assert(kRunBytes + kMaxMatch <= kRingSize);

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
// The length header's count less the bytes decoded into the window.
VEXO_STATE std::uint32_t undecodedLength;

// The bytes are decoded a run at a time into the window, ahead of their delivery: the
// bufferedCount bytes from window position deliverPos on are decoded and not yet delivered.
VEXO_STATE std::int32_t deliverPos;
VEXO_STATE std::int32_t bufferedCount;
// A code needed bits from past the end of the file: nothing of it was produced, and the input is
// exhausted once the bytes decoded before it have been delivered.
VEXO_STATE bool exhaustionAhead;

void exhaustInput() { exhaustionAhead = true; }

// Brings the bit buffer to at least 25 valid bits, so that a refill serves several codes. First
// settles whether a bit from past the end of the file was used: the count of valid bits only
// falls between two refills, so this comes to the same as a check for every bit. The stream's
// bytes are taken straight from its block, a whole refill's worth at a time.
[[gnu::noinline]] void refillBits() {
  std::uint32_t bits = bitBuffer;
  std::int32_t count = bitCount;
  std::int32_t undelivered = undeliveredBitCount;
  if (count < undelivered) {
    exhaustInput();
    undelivered = count;
  }
  while (count <= 24) {
    const std::uint8_t* bytes = nullptr;
    const std::int32_t ahead = streamBytesAhead(bytes);
    if (ahead == 0) {
      // Past the end of the file: a 0 byte, marked as never delivered.
      undelivered += 8;
      count += 8;
      continue;
    }
    std::int32_t taken = 0;
    while (count <= 24 && taken < ahead) {
      bits |= static_cast<std::uint32_t>(bytes[taken]) << (24 - count);
      count += 8;
      ++taken;
    }
    takeStreamBytes(taken);
  }
  bitBuffer = bits;
  bitCount = count;
  undeliveredBitCount = undelivered;
}

// The bit buffer in registers while one code is read: taken from the module state, given back
// by store(). settle() tells whether the code used a bit from past the end of the file.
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

  // True when the code just read is whole: none of its bits came from past the end of the file.
  [[gnu::always_inline]] bool settle() {
    if (count_ >= undeliveredBitCount) return true;
    exhaustInput();
    undeliveredBitCount = count_;
    return false;
  }

  [[gnu::always_inline]] void store() {
    bitBuffer = bits_;
    bitCount = count_;
  }

 private:
  // In line when the block holds a whole refill's worth and no bit came from past the end of
  // the file, as almost always; otherwise out of line, through the module state, so that the
  // buffer stays in registers on the way that needs no refill.
  [[gnu::always_inline]] void refill() {
    const std::uint8_t* bytes = nullptr;
    if (streamBytesBuffered(bytes) >= 4 && undeliveredBitCount == 0) {
      std::int32_t taken = 0;
      while (count_ <= 24) {
        bits_ |= static_cast<std::uint32_t>(bytes[taken++]) << (24 - count_);
        count_ += 8;
      }
      takeStreamBytes(taken);
      return;
    }
    store();
    refillBits();
    bits_ = bitBuffer;
    count_ = bitCount;
  }

  std::uint32_t bits_;
  std::int32_t count_;
};

// Kept out of its callers: in a function of its own the tree walk keeps its bit buffer and node
// in registers, where the run's own values would crowd them out.
[[gnu::noinline]] std::int32_t decodeChar() {
  BitReader input;
  const std::int32_t symbol = readHuffmanSymbol(tree, [&input] { return input.bit(); });
  input.settle();
  input.store();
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
  input.settle();
  input.store();
  return static_cast<std::int32_t>(
      (static_cast<std::uint32_t>(kPositionUpper[first]) << kPositionLowBits) |
      (bits & ((1u << kPositionLowBits) - 1)));
}

// Copies a match one byte at a time, first to last, so that it may overlap the bytes it is
// producing. Away from the window's end no position wraps, and the copy runs over plain
// pointers.
void copyMatch(std::int32_t pos, std::int32_t from, std::int32_t length) {
  if (pos + length <= kRingSize && from + length <= kRingSize) {
    std::uint8_t* to = ring + pos;
    const std::uint8_t* source = ring + from;
    const std::uint8_t* const end = source + length;
    while (source != end) *to++ = *source++;
    return;
  }
  for (std::int32_t i = 0; i < length; ++i) {
    ring[pos] = ring[from];
    pos = (pos + 1) & kRingMask;
    from = (from + 1) & kRingMask;
  }
}

// Decodes codes into the window until a run of kRunBytes is there, the text is decoded or the
// input is exhausted. Matches are copied whole (cut at the text's end), so no match is left half
// done between runs.
[[gnu::noinline]] void decodeRun() {
  std::int32_t pos = ringPos;
  std::uint32_t undecoded = undecodedLength;
  std::int32_t produced = 0;
  while (undecoded > 0) {
    const std::int32_t symbol = decodeChar();
    if (exhaustionAhead) break;
    if (symbol < kLiteralCount) {
      ring[pos] = static_cast<std::uint8_t>(symbol);
      pos = (pos + 1) & kRingMask;
      --undecoded;
      ++produced;
    } else {
      const std::int32_t distance = decodePosition();
      if (exhaustionAhead) break;
      std::int32_t from = (pos - distance - 1) & kRingMask;
      std::int32_t length = symbol - kLiteralCount + kThreshold + 1;
      if (static_cast<std::uint32_t>(length) > undecoded)
        length = static_cast<std::int32_t>(undecoded);
      undecoded -= static_cast<std::uint32_t>(length);
      produced += length;
      copyMatch(pos, from, length);
      pos = (pos + length) & kRingMask;
    }
    if (produced >= kRunBytes) break;
  }
  ringPos = pos;
  undecodedLength = undecoded;
  bufferedCount += produced;
}

// Decodes the next run when every decoded byte has been delivered; false when nothing more comes:
// the text is at its end, or the input was exhausted just now.
bool fillBuffer() {
  if (remainingLength == 0) return false;
  if (bufferedCount > 0) return true;
  if (!exhaustionAhead) decodeRun();
  if (bufferedCount > 0) return true;
  inputExhausted = true;
  remainingLength = 0;
  return false;
}

}  // namespace

void decodeBegin() {
  bitBuffer = 0;
  bitCount = 0;
  undeliveredBitCount = 0;
  inputExhausted = false;
  exhaustionAhead = false;
  std::uint32_t length = 0;
  for (std::uint32_t shift = 0; shift < 32; shift += 8) {
    length |= static_cast<std::uint32_t>(readStreamByte()) << shift;
  }
  remainingLength = length;
  undecodedLength = length;
  initHuffmanTree(tree);
  for (std::int32_t i = 0; i < kRingStart; ++i) ring[i] = kRingFill;
  ringPos = kRingStart;
  deliverPos = kRingStart;
  bufferedCount = 0;
}

std::uint8_t decodeNextByte() {
  if (!fillBuffer()) return 0;
  const std::uint8_t byte = ring[deliverPos];
  takeDecodedBytes(1);
  return byte;
}

std::int32_t decodedBytes(const std::uint8_t*& bytes) {
  if (!fillBuffer()) return 0;
  bytes = ring + deliverPos;
  const std::int32_t toWindowEnd = kRingSize - deliverPos;
  return bufferedCount < toWindowEnd ? bufferedCount : toWindowEnd;
}

void takeDecodedBytes(std::int32_t count) {
  deliverPos = (deliverPos + count) & kRingMask;
  bufferedCount -= count;
  remainingLength -= static_cast<std::uint32_t>(count);
}

bool decodeAtEnd() { return remainingLength == 0; }

bool decodeInputExhausted() { return inputExhausted; }

}  // namespace vexo
