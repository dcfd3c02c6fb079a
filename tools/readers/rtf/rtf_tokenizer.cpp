/*
 * Cuts a byte stream into RTF tokens, one for each call of next(). The first byte decides the
 * kind, and after a backslash the byte behind it chooses between a control word, an encoded byte
 * and a symbol. Reading goes through peek(), which alone refills the buffer, so at_ may be
 * advanced only after peek() has returned a byte. skip() moves the same position, so a caller can
 * pass over binary data between two tokens.
 */
#include "tools/readers/rtf/rtf_tokenizer.h"

#include <algorithm>
#include <limits>

namespace vexo::tools {
namespace {

bool isLetter(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

std::optional<std::uint8_t> hexValue(std::uint8_t c) {
  if (isDigit(c)) return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

RtfToken token(RtfTokenKind kind, std::uint8_t byte = 0) { return {kind, {}, {}, byte}; }

}  // namespace

// Refills only when the buffer is used up. A read of zero bytes sets ended_ for good, so the
// source is not asked again after its end.
std::optional<std::uint8_t> RtfTokenizer::peek() {
  if (at_ == held_ && !ended_) {
    held_ = source_.read(buffer_);
    at_ = 0;
    if (held_ == 0) ended_ = true;
    if (consumed_ && held_ > 0) consumed_(held_);
  }
  if (at_ == held_) return std::nullopt;
  return buffer_[at_];
}

std::optional<std::uint8_t> RtfTokenizer::take() {
  const std::optional<std::uint8_t> c = peek();
  if (c) ++at_;
  return c;
}

// Moves by whole buffered stretches: with 10 bytes left in the buffer and a count of 25, the first
// step is 10, and peek() then refills for the other 15.
bool RtfTokenizer::skip(std::uint64_t count) {
  while (count > 0) {
    if (!peek()) return false;
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(count, held_ - at_));
    at_ += step;
    count -= step;
  }
  return true;
}

RtfToken RtfTokenizer::controlWord() {
  std::size_t length = 0;
  while (const std::optional<std::uint8_t> c = peek()) {
    if (!isLetter(*c)) break;
    // Letters past the limit are still consumed, or they would turn up as text.
    if (length < kWordLimit) word_[length++] = static_cast<char>(*c);
    ++at_;
  }
  RtfToken result{RtfTokenKind::ControlWord, std::string_view(word_.data(), length), {}, 0};
  bool negative = false;
  if (peek() == '-') {
    ++at_;
    if (!peek() || !isDigit(*peek())) return result;
    negative = true;
  }
  if (peek() && isDigit(*peek())) {
    std::int64_t value = 0;
    while (const std::optional<std::uint8_t> c = peek()) {
      if (!isDigit(*c)) break;
      // Stopping at 2147483648, one above the 32-bit maximum, keeps long digit runs from
      // overflowing and still lets -2147483648 through exactly. The clamp below brings a positive
      // value down to 2147483647.
      value = std::min<std::int64_t>(value * 10 + (*c - '0'),
                                     std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1);
      ++at_;
    }
    if (negative) value = -value;
    result.parameter = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  }
  // One space ends a control word and belongs to it.
  if (peek() == ' ') ++at_;
  return result;
}

RtfToken RtfTokenizer::next() {
  while (const std::optional<std::uint8_t> c = take()) {
    switch (*c) {
      case '{':
        return token(RtfTokenKind::GroupStart);
      case '}':
        return token(RtfTokenKind::GroupEnd);
      case '\r':
      case '\n':
        continue;
      case '\\':
        break;
      default:
        return token(RtfTokenKind::TextByte, *c);
    }
    const std::optional<std::uint8_t> after = peek();
    if (!after) return token(RtfTokenKind::End);
    if (isLetter(*after)) return controlWord();
    ++at_;
    if (*after == '\'') {
      // Only bytes that are hex digits are consumed. \'4z gives the byte 0x04 and leaves z as
      // text.
      const std::optional<std::uint8_t> high = peek() ? hexValue(*peek()) : std::nullopt;
      if (!high) return token(RtfTokenKind::ControlSymbol, '\'');
      ++at_;
      const std::optional<std::uint8_t> low = peek() ? hexValue(*peek()) : std::nullopt;
      if (!low) return token(RtfTokenKind::EncodedByte, *high);
      ++at_;
      return token(RtfTokenKind::EncodedByte, static_cast<std::uint8_t>(*high << 4 | *low));
    }
    // After a backslash and \r\n the symbol comes from the \r, and the next call drops the \n, so
    // the pair counts once.
    return token(RtfTokenKind::ControlSymbol, *after == '\r' ? std::uint8_t{'\n'} : *after);
  }
  return token(RtfTokenKind::End);
}

}  // namespace vexo::tools
