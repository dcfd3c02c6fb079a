// The LZHUF stream format: LZSS over a 4096-byte window, literals and match lengths coded with an
// adaptive Huffman tree, match distances with a fixed prefix code for their upper six bits. The
// decoder and the book tool's encoder share these constants, so they cannot drift apart.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexo {

inline constexpr std::int32_t kRingSize = 4096;
inline constexpr std::int32_t kMaxMatch = 60;
inline constexpr std::int32_t kThreshold = 2;  // a match is at least kThreshold + 1 bytes long
inline constexpr std::int32_t kSymbolCount = 256 + kMaxMatch - kThreshold;  // 314
inline constexpr std::int32_t kNodeCount = 2 * kSymbolCount - 1;            // 627
inline constexpr std::int32_t kRoot = kNodeCount - 1;                       // 626
inline constexpr std::uint32_t kMaxFreq = 0x8000;  // root frequency that triggers a rebuild
inline constexpr std::uint32_t kFreqSentinel = 0xFFFF;

// The window starts as spaces up to the point where the first byte is written; the last
// kMaxMatch positions are left as they were, since a stream writes them before it reads them.
inline constexpr std::int32_t kRingStart = kRingSize - kMaxMatch;  // 4036
inline constexpr std::uint8_t kRingFill = 0x20;

inline constexpr std::int32_t kLengthHeaderSize = 4;
inline constexpr std::int32_t kPositionLowBits = 6;
inline constexpr std::int32_t kPositionUpperCount = kRingSize >> kPositionLowBits;  // 64

// Length in bits of the prefix code of the upper six bits of a match distance: shorter codes
// for nearer matches.
constexpr std::uint8_t positionCodeLengthOf(std::uint32_t upper) {
  if (upper < 1) return 3;
  if (upper < 4) return 4;
  if (upper < 12) return 5;
  if (upper < 24) return 6;
  if (upper < 48) return 7;
  return 8;
}

struct ByteTable {
  std::uint8_t entries[256];
  constexpr std::uint8_t operator[](std::size_t index) const { return entries[index]; }
};

// The decoding tables, indexed by the 8 bits that begin a distance. The codes are handed out in
// increasing order of the upper bits, each the next free prefix, so every code of length n owns
// the 2^(8 - n) consecutive byte values that start with it.
enum class PositionTableKind { Upper, CodeLength };

constexpr ByteTable makePositionTable(PositionTableKind kind) {
  ByteTable table{};
  std::uint32_t byteValue = 0;
  for (std::uint32_t upper = 0; upper < kPositionUpperCount; ++upper) {
    const std::uint8_t length = positionCodeLengthOf(upper);
    const std::uint32_t owned = 1u << (8u - length);
    for (std::uint32_t k = 0; k < owned; ++k) {
      table.entries[byteValue] =
          kind == PositionTableKind::Upper ? static_cast<std::uint8_t>(upper) : length;
      ++byteValue;
    }
  }
  return table;
}

inline constexpr ByteTable kPositionUpper = makePositionTable(PositionTableKind::Upper);
inline constexpr ByteTable kPositionCodeLength = makePositionTable(PositionTableKind::CodeLength);

// The prefix code of the given upper bits, right-aligned: the top bits of the first byte value
// it owns.
constexpr std::uint32_t positionCodeOf(std::uint32_t upper) {
  std::uint32_t byteValue = 0;
  while (kPositionUpper[byteValue] != upper) ++byteValue;
  return byteValue >> (8u - positionCodeLengthOf(upper));
}

}  // namespace vexo
