// The first 24 bytes of the device image, read by the firmware's loader; the image's code follows
// them, its entry first. The values are fixed; their meaning is the loader's.
#pragma once

#include <cstdint>

namespace vexo {

struct LoaderHeader {
  std::uint32_t leadWord;
  char programName[12];  // name and version, filling the field with no terminator
  std::uint32_t reserved;
  std::uint32_t trailWord;
};

inline constexpr std::uint32_t kLoaderHeaderSize = 24;
static_assert(sizeof(LoaderHeader) == kLoaderHeaderSize);

inline constexpr LoaderHeader kLoaderHeader = {
    0x20010000, {'V', 'e', 'x', 'o', 'B', 'o', 'o', 'k', ' ', '0', '.', '6'}, 0, 0x0000E824};

// Where the image is linked to run unless the build's VEXO_LOAD_ADDRESS says otherwise; the
// build reads this line. 4 KiB aligned.
inline constexpr std::uint32_t kDefaultLoadAddress = 0x00200000;

}  // namespace vexo
