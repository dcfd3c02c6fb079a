// RTF's lexical pieces, read from a byte source in order: group braces, control words with
// their numeric parameter, control symbols, the bytes of \'hh and the text's own bytes. Line
// ends in the text mean nothing in RTF and are dropped here. Every piece is bounded: a control
// word keeps its first 32 letters, a parameter saturates at the range of 32 bits.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "tools/files/byte_source.h"

namespace vexo::tools {

enum class RtfTokenKind : std::uint8_t {
  GroupStart,
  GroupEnd,
  ControlWord,    // \par, \u1053, \fcharset204
  ControlSymbol,  // \~, \*, \{ ; a backslash before a line end is the symbol '\n'
  EncodedByte,    // \'e0: a byte in the current code page
  TextByte,       // a byte of the text itself
  End,
};

struct RtfToken {
  RtfTokenKind kind = RtfTokenKind::End;
  std::string_view word;                  // of a control word, valid until the next token
  std::optional<std::int32_t> parameter;  // of a control word
  std::uint8_t byte = 0;                  // of a symbol, an encoded byte or a text byte
};

class RtfTokenizer {
 public:
  // `consumed` is told of every piece taken from the source, for progress.
  RtfTokenizer(ByteSource& source, std::function<void(std::size_t)> consumed)
      : source_(source), consumed_(std::move(consumed)) {}

  RtfToken next();
  // Passes over `count` bytes of binary data (\binN); false when the source ends first.
  bool skip(std::uint64_t count);

 private:
  std::optional<std::uint8_t> peek();
  std::optional<std::uint8_t> take();
  RtfToken controlWord();

  static constexpr std::size_t kWordLimit = 32;
  ByteSource& source_;
  std::function<void(std::size_t)> consumed_;
  std::array<std::uint8_t, 64 * 1024> buffer_{};
  std::size_t at_ = 0;
  std::size_t held_ = 0;
  bool ended_ = false;
  std::array<char, kWordLimit> word_{};
};

}  // namespace vexo::tools
