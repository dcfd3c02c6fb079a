#include "sim/front_ends/terminal_keys.h"

#include <optional>

#include "screens/key_codes.h"

namespace vexo::sim {
namespace {

constexpr char kEscape = 0x1B;
constexpr std::uint32_t kLibraryScreen = 4;
constexpr std::uint32_t kReadingScreen = 5;
// The reading screen's keys to the start and to the end.
constexpr std::uint16_t kKeyToStart = '3';
constexpr std::uint16_t kKeyToEnd = '6';

TerminalKey press(std::uint16_t code) { return {TerminalKey::Kind::Press, code}; }

std::optional<TerminalKey> plainKey(char c) {
  if (c >= '0' && c <= '9') return press(static_cast<std::uint16_t>(c));
  switch (c) {
    case '*':
      return press(KEY_STAR);
    case '#':
      return press(KEY_HASH);
    case ' ':
      return press(KEY_NEXT);  // pages down, or moves to the next book
    case '\r':
    case '\n':
      return press(KEY_SELECT);
    case 0x7F:
    case 0x08:
      return press(KEY_BACK);
    case 'q':
    case 'Q':
      return TerminalKey{TerminalKey::Kind::Quit};
    default:
      return std::nullopt;
  }
}

// A key sequence by its final byte and its first parameter (0 when it has none): "ESC [ 5 ~" is
// PageUp, "ESC [ 1 ; 5 H" Ctrl+Home, "ESC O H" Home in the keypad's application mode.
std::optional<TerminalKey> sequenceKey(char final, int parameter) {
  switch (final) {
    case 'A':
    case 'D':
      return press(KEY_PREV);
    case 'B':
    case 'C':
      return press(KEY_NEXT);
    case 'H':
      return TerminalKey{TerminalKey::Kind::ToStart};
    case 'F':
      return TerminalKey{TerminalKey::Kind::ToEnd};
    case '~':
      switch (parameter) {
        case 1:
        case 7:
          return TerminalKey{TerminalKey::Kind::ToStart};
        case 4:
        case 8:
          return TerminalKey{TerminalKey::Kind::ToEnd};
        case 5:
          return press(KEY_PREV);
        case 6:
          return press(KEY_NEXT);
        default:
          return std::nullopt;
      }
    default:
      return std::nullopt;
  }
}

// Reads the sequence that starts after "ESC [" or "ESC O" at `at`; returns where it ends. A
// sequence cut off by the end of the read means no key.
std::size_t readSequence(std::string_view bytes, std::size_t at, std::optional<TerminalKey>& key) {
  int parameter = 0;
  bool firstParameter = true;
  for (; at < bytes.size(); ++at) {
    const char c = bytes[at];
    if (c >= 0x40 && c <= 0x7E) {
      key = sequenceKey(c, parameter);
      return at + 1;
    }
    if (c == ';') firstParameter = false;
    if (c >= '0' && c <= '9' && firstParameter && parameter < 1000) {
      parameter = parameter * 10 + (c - '0');
    }
  }
  return at;
}

bool sameScreenAndState(Firmware& device, const ScreenContents& before,
                        const std::optional<std::vector<std::uint8_t>>& stateBefore) {
  const ScreenContents after = device.screenContents();
  return after.hasBook == before.hasBook && after.bookLines == before.bookLines &&
         device.files().contents(kStateFileId) == stateBefore;
}

// Presses the key until the selection stops moving: the screen and the saved state stay the same.
void pressWhileTheSelectionMoves(Firmware& device, std::uint16_t code,
                                 const std::function<bool()>& interrupted) {
  for (;;) {
    const ScreenContents before = device.screenContents();
    const std::optional<std::vector<std::uint8_t>> stateBefore =
        device.files().contents(kStateFileId);
    device.pressKey(code, kKeyPressed);
    if (!device.running() || sameScreenAndState(device, before, stateBefore) || interrupted())
      return;
  }
}

}  // namespace

std::vector<TerminalKey> decodeTerminalKeys(std::string_view bytes) {
  std::vector<TerminalKey> keys;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const char c = bytes[at];
    std::optional<TerminalKey> key;
    if (c != kEscape) {
      key = plainKey(c);
      ++at;
    } else if (at + 1 == bytes.size() || bytes[at + 1] == kEscape) {
      key = press(KEY_BACK);  // Esc on its own
      ++at;
    } else if (bytes[at + 1] == '[' || bytes[at + 1] == 'O') {
      at = readSequence(bytes, at + 2, key);
    } else {
      at += 2;  // Alt with a key: nothing on the handheld
    }
    if (key) keys.push_back(*key);
  }
  return keys;
}

void pressTerminalKey(Firmware& device, const TerminalKey& key,
                      const std::function<bool()>& interrupted) {
  if (key.kind == TerminalKey::Kind::Press) {
    device.pressKey(key.code, kKeyPressed);
    return;
  }
  if (key.kind == TerminalKey::Kind::Quit) return;
  const ScreenContents screen = device.screenContents();
  if (screen.promptMode != 0) return;
  const bool toStart = key.kind == TerminalKey::Kind::ToStart;
  if (screen.uiMode == kReadingScreen) {
    device.pressKey(toStart ? kKeyToStart : kKeyToEnd, kKeyPressed);
  } else if (screen.uiMode == kLibraryScreen) {
    pressWhileTheSelectionMoves(device, toStart ? KEY_PREV : KEY_NEXT, interrupted);
  }
}

}  // namespace vexo::sim
