// Line numbers come from saved files and may be anything; moves saturate instead of overflowing.
#pragma once

#include <cstdint>
#include <limits>

namespace vexo {

constexpr std::int32_t addLines(std::int32_t line, std::int32_t delta) {
  const std::int64_t sum = static_cast<std::int64_t>(line) + delta;
  if (sum > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  if (sum < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(sum);
}

}  // namespace vexo
