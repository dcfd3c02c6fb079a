// Test texts in the encodings the book tool reads, made from code page 1251 text in code.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/code_pages.h"
#include "common/utf8.h"

namespace vexo::test {

inline std::u32string unicodeOfCp1251Text(std::string_view cp1251) {
  std::u32string characters;
  for (const char c : cp1251) characters += common::unicodeOfCp1251(static_cast<std::uint8_t>(c));
  return characters;
}

inline std::string utf8Of(std::u32string_view characters) { return common::utf8Of(characters); }

inline std::string utf16Of(std::u32string_view characters, bool bigEndian, bool byteOrderMark) {
  std::string out;
  const auto unit = [&](char32_t u) {
    const char high = static_cast<char>(u >> 8);
    const char low = static_cast<char>(u & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  };
  if (byteOrderMark) unit(0xFEFF);
  for (const char32_t c : characters) {
    if (c < 0x10000) {
      unit(c);
    } else {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

inline std::string koi8rOf(std::u32string_view characters) {
  std::string out;
  for (const char32_t c : characters) {
    const std::optional<std::uint8_t> byte = common::koi8rOf(c);
    if (!byte) throw std::invalid_argument("no KOI8-R byte for a test character");
    out += static_cast<char>(*byte);
  }
  return out;
}

inline std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

}  // namespace vexo::test
