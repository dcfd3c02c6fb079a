/*
 * Decodes UTF-8 strictly and maps the result to code page 1251. One bad sequence or one character
 * without a byte makes the whole conversion fail, and nothing is substituted.
 */
#include "tools/cp1251.h"

#include <cstdint>

#include "sim/cp1251.h"

namespace vexo::tools {
namespace {

bool isContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::optional<std::u32string> decodeUtf8(std::string_view utf8) {
  std::u32string characters;
  characters.reserve(utf8.size());
  // The lead byte gives the length and the top bits, and each further byte adds six: 0xD0 0x9F is
  // 0x10 << 6 | 0x1F, U+041F.
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;  // the smallest character of this length: anything less is overlong
    if (lead < 0x80) {
      length = 1;
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      c = lead & 0x1Fu;
      least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      c = lead & 0x0Fu;
      least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      c = lead & 0x07u;
      least = 0x10000;
    } else {
      return std::nullopt;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (utf8.size() - i < length) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<std::uint8_t>(utf8[i + k]);
      if (!isContinuation(byte)) return std::nullopt;
      c = c << 6 | (byte & 0x3Fu);
    }
    // 0xC0 0x80 decodes to 0, which is less than 0x80 and so overlong.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    characters += c;
    i += length;
  }
  return characters;
}

std::optional<std::string> encodeCp1251(std::string_view utf8) {
  const std::optional<std::u32string> characters = decodeUtf8(utf8);
  if (!characters) return std::nullopt;
  std::string bytes;
  for (char32_t c : *characters) {
    const std::optional<std::uint8_t> byte = sim::cp1251Of(c);
    if (!byte) return std::nullopt;
    bytes += static_cast<char>(*byte);
  }
  return bytes;
}

}  // namespace vexo::tools
