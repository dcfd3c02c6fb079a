// Key codes of the handheld's keypad, as the firmware reports them.
#pragma once

#include <cstdint>

#include "host/firmware_layout.h"

namespace vexo {

inline constexpr std::uint16_t KEY_PREV = 3;
inline constexpr std::uint16_t KEY_NEXT = 5;
inline constexpr std::uint16_t KEY_BACK = 0x0B;
inline constexpr std::uint16_t KEY_HASH = 0x23;
inline constexpr std::uint16_t KEY_STAR = 0x2A;
inline constexpr std::uint16_t KEY_SELECT = 0x56;
// The digits are their ASCII codes.
inline constexpr std::uint16_t KEY_0 = 0x30;
inline constexpr std::uint16_t KEY_1 = 0x31;
inline constexpr std::uint16_t KEY_2 = 0x32;
inline constexpr std::uint16_t KEY_3 = 0x33;
inline constexpr std::uint16_t KEY_4 = 0x34;
inline constexpr std::uint16_t KEY_5 = 0x35;
inline constexpr std::uint16_t KEY_6 = 0x36;
inline constexpr std::uint16_t KEY_7 = 0x37;
inline constexpr std::uint16_t KEY_8 = 0x38;
inline constexpr std::uint16_t KEY_9 = 0x39;

// The screens act on presses and repeats only.
inline constexpr bool isScreenKeyType(std::uint16_t type) {
  return type == kKeyPressed || type == kKeyRepeated;
}

// One row of a screen's key table.
struct KeyBinding {
  std::uint16_t code;
  void (*action)();
};

// Runs the action bound to code; false when the table has none.
template <std::size_t N>
bool runKeyBinding(const KeyBinding (&table)[N], std::uint16_t code) {
  for (const KeyBinding& binding : table) {
    if (binding.code == code) {
      binding.action();
      return true;
    }
  }
  return false;
}

}  // namespace vexo
