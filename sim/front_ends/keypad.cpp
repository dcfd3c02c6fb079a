/*
 * Keeps the one table that pairs key names with key codes, and looks names up in it by linear
 * search. Matching is exact and case-sensitive; an unknown name gives nullopt.
 */
#include "sim/front_ends/keypad.h"

#include "screens/key_codes.h"

namespace vexo::sim {

std::span<const KeypadKey> keypad() {
  // Static storage, because the returned span points into this array.
  static constexpr KeypadKey keys[] = {
      {"0", KEY_0},       {"1", KEY_1},       {"2", KEY_2},           {"3", KEY_3},
      {"4", KEY_4},       {"5", KEY_5},       {"6", KEY_6},           {"7", KEY_7},
      {"8", KEY_8},       {"9", KEY_9},       {"*", KEY_STAR},        {"#", KEY_HASH},
      {"next", KEY_NEXT}, {"prev", KEY_PREV}, {"select", KEY_SELECT}, {"back", KEY_BACK},
  };
  return keys;
}

std::optional<std::uint16_t> keyCodeOf(std::string_view name) {
  for (const KeypadKey& key : keypad()) {
    if (key.name == name) return key.code;
  }
  return std::nullopt;
}

}  // namespace vexo::sim
