// UTF-8, the desktop's text: one decoder, fed a byte at a time so that text may come in pieces of
// any size, and its encoder. Only well-formed UTF-8 decodes: no overlong forms, no surrogates, no
// values past U+10FFFF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::common {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

class Utf8Decoder {
 public:
  // Takes the next byte and hands `emit` each thing it completes: a character, or nullopt for a
  // malformed sequence. A byte that cannot continue the sequence in progress ends it as one
  // malformed sequence and then starts afresh, so one byte may complete two things.
  template <typename Emit>
  void feed(std::uint8_t byte, Emit&& emit) {
    if (pending_ > 0) {
      if ((byte & 0xC0) == 0x80) {
        partial_ = partial_ << 6 | (byte & 0x3Fu);
        if (--pending_ == 0) emit(completed());
        return;
      }
      pending_ = 0;
      emit(std::optional<char32_t>());
    }
    if (byte < 0x80) {
      emit(std::optional<char32_t>(byte));
    } else if ((byte & 0xE0) == 0xC0) {
      start(1, byte & 0x1Fu, 0x80);
    } else if ((byte & 0xF0) == 0xE0) {
      start(2, byte & 0x0Fu, 0x800);
    } else if ((byte & 0xF8) == 0xF0) {
      start(3, byte & 0x07u, 0x10000);
    } else {
      emit(std::optional<char32_t>());
    }
  }

  // True inside a sequence; at the end of the text that sequence is cut off, so malformed.
  bool pending() const { return pending_ > 0; }
  void reset() { pending_ = 0; }

 private:
  void start(int continuations, char32_t bits, char32_t least) {
    pending_ = continuations;
    partial_ = bits;
    least_ = least;
  }
  std::optional<char32_t> completed() const {
    const bool valid =
        partial_ >= least_ && partial_ <= 0x10FFFF && !(partial_ >= 0xD800 && partial_ <= 0xDFFF);
    return valid ? std::optional<char32_t>(partial_) : std::nullopt;
  }

  int pending_ = 0;  // continuation bytes still expected
  char32_t partial_ = 0;
  char32_t least_ = 0;  // the smallest character of the sequence's length: less is overlong
};

// The characters of well-formed UTF-8; nullopt otherwise.
std::optional<std::u32string> decodeUtf8(std::string_view utf8);
// The characters of any bytes, each malformed sequence (a cut one at the end too) made U+FFFD.
std::u32string decodeUtf8Replacing(std::string_view utf8);

void appendUtf8(std::string& out, char32_t character);
std::string utf8Of(std::u32string_view characters);

}  // namespace vexo::common
