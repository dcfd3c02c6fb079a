/*
 * Holds the one table of key names and codes, which keyCodeOf searches, so a key added to it is
 * known to both functions.
 */
#include "sim/keypad.h"

#include "screens/key_codes.h"

namespace vexo::sim {

std::span<const KeypadKey> keypad() {
  // Static, because the returned span still points at it after the call.
  static constexpr KeypadKey keys[] = {
      {"0", 0x30},        {"1", 0x31},        {"2", 0x32},
      {"3", 0x33},        {"4", 0x34},        {"5", 0x35},
      {"6", 0x36},        {"7", 0x37},        {"8", 0x38},
      {"9", 0x39},        {"*", KEY_STAR},    {"#", KEY_HASH},
      {"next", KEY_NEXT}, {"prev", KEY_PREV}, {"select", KEY_SELECT},
      {"back", KEY_BACK},
  };
  return keys;
}

// Names match whole and in lower case: "next" has a code, "Next" has none.
std::optional<std::uint16_t> keyCodeOf(std::string_view name) {
  for (const KeypadKey& key : keypad()) {
    if (key.name == name) return key.code;
  }
  return std::nullopt;
}

}  // namespace vexo::sim
