// Limits that keep the book tool's memory and time bounded whatever a file holds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexo::tools {

// The largest file a zip archive may unpack to, whatever it declares.
inline constexpr std::uint64_t kMaxUnpackedSize = std::uint64_t{256} << 20;
// Deflate packs ordinary text ten to one at best; two hundred to one is a zip bomb.
inline constexpr std::uint64_t kMaxPackingRatio = 200;
// Files smaller than this may pack as tightly as they like.
inline constexpr std::uint64_t kRatioCheckedFrom = std::uint64_t{1} << 20;
// Elements nested deeper than this in an FB2 book; real books nest a few dozen at most.
inline constexpr int kMaxFb2Depth = 128;
// Attributes of one element in an FB2 book; real books give a few at most. libxml2's check of
// each against the others takes time that grows with their square.
inline constexpr std::size_t kMaxFb2Attributes = 1024;
// The replacement text of an FB2 book's entities, counted at each reference: libxml2 parses it
// again for every one. Books declare no entities at all.
inline constexpr std::uint64_t kMaxFb2EntityBytes = std::uint64_t{64} << 20;
// The device text of one book: its stream announces the length in 32 bits.
inline constexpr std::uint64_t kMaxDeviceTextSize = 0xFFFFFFFFu;

}  // namespace vexo::tools
