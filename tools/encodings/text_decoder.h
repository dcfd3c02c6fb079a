// Turns the bytes of a text file into Unicode characters, in pieces of any size: a sequence cut
// by the end of a piece is completed by the next. A leading byte order mark is dropped; bytes
// that do not decode become U+FFFD, which the device text reports like any character it lacks.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/utf8.h"
#include "tools/encodings/text_encoding.h"

namespace vexo::tools {

class TextDecoder {
 public:
  // Throws std::runtime_error when iconv cannot read a single-byte code page.
  explicit TextDecoder(TextEncoding encoding);

  // Appends the characters of `bytes` to `out`.
  void decode(std::span<const std::uint8_t> bytes, std::u32string& out);
  // Appends what a sequence cut off by the end of the file stands for.
  void finish(std::u32string& out);

 private:
  void put(char32_t character, std::u32string& out);
  void decodeUtf8(std::uint8_t byte, std::u32string& out);
  void decodeUtf16(std::uint8_t byte, std::u32string& out);

  TextEncoding encoding_;
  const ByteCharacters* byteCharacters_ = nullptr;  // of a single-byte code page
  bool started_ = false;  // a character was put: a byte order mark from now on is text
  common::Utf8Decoder utf8_;
  // UTF-16: the first byte of a unit, and a high surrogate waiting for its pair.
  int unitBytes_ = 0;
  std::uint8_t firstByte_ = 0;
  char32_t highSurrogate_ = 0;
};

}  // namespace vexo::tools
