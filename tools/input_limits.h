// Limits that keep the book tool's memory and time bounded whatever a file holds.
#pragma once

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
// The device text of one book: its stream announces the length in 32 bits.
inline constexpr std::uint64_t kMaxDeviceTextSize = 0xFFFFFFFFu;

}  // namespace vexo::tools
