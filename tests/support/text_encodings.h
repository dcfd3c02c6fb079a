// Test texts in the encodings the book tool reads, made from code page 1251 text in code.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sim/cp1251.h"
#include "tools/text_decoder.h"

namespace vexo::test {

inline std::u32string unicodeOfCp1251Text(std::string_view cp1251) {
  std::u32string characters;
  for (const char c : cp1251) characters += sim::unicodeOfCp1251(static_cast<std::uint8_t>(c));
  return characters;
}

inline std::string utf8Of(std::u32string_view characters) {
  std::string out;
  for (const char32_t c : characters) sim::appendUtf8(out, c);
  return out;
}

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
    bool found = false;
    for (unsigned byte = 0; byte < 256 && !found; ++byte) {
      if (tools::unicodeOfKoi8r(static_cast<std::uint8_t>(byte)) == c) {
        out += static_cast<char>(byte);
        found = true;
      }
    }
    if (!found) throw std::invalid_argument("no KOI8-R byte for a test character");
  }
  return out;
}

inline std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

}  // namespace vexo::test
