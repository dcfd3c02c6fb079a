// The handheld's keys by the names scripts and the terminal use for them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vexo::sim {

struct KeypadKey {
  std::string_view name;
  std::uint16_t code;
};

// 0-9, *, #, next, prev, select, back.
std::span<const KeypadKey> keypad();
std::optional<std::uint16_t> keyCodeOf(std::string_view name);

}  // namespace vexo::sim
