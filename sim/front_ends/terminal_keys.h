// The terminal's keyboard as the handheld's keypad: the bytes of a read turned into keys, and what
// the keys that the keypad lacks (Home, End) do on each screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "sim/firmware/firmware.h"

namespace vexo::sim {

struct TerminalKey {
  enum class Kind {
    Press,    // one key of the keypad, `code`
    ToStart,  // Home: the first page, or the first book
    ToEnd,    // End: the last page, or the last book
    Quit,
  };
  Kind kind;
  std::uint16_t code = 0;
  bool operator==(const TerminalKey&) const = default;
};

// The keys in the bytes of one read, in order. Escape sequences carry the arrow, page, Home and
// End keys; Esc alone at the end of a read is BACK; sequences and bytes that mean no key vanish.
std::vector<TerminalKey> decodeTerminalKeys(std::string_view bytes);

// Hands the key to the applet as presses. ToStart and ToEnd are keys 3 and 6 on the reading
// screen and as many PREV or NEXT presses as move the library's selection; with the prompt open
// they do nothing, since a digit there picks a bookmark. `interrupted` is asked between presses.
void pressTerminalKey(
    Firmware& device, const TerminalKey& key,
    const std::function<bool()>& interrupted = [] { return false; });

}  // namespace vexo::sim
