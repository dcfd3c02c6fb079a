// Test texts in the encodings the book tool reads, made from code page 1251 text in code.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp1251.h"
#include "common/utf8.h"

namespace vexo::test {

// Gives one character for each byte. The cast matters where char is signed: a byte such as 0xC0
// would otherwise be negative.
inline std::u32string unicodeOfCp1251Text(std::string_view cp1251) {
  std::u32string characters;
  for (const char c : cp1251) characters += common::unicodeOfCp1251(static_cast<std::uint8_t>(c));
  return characters;
}

inline std::string utf8Of(std::u32string_view characters) { return common::utf8Of(characters); }

inline std::string utf16Of(std::u32string_view characters, bool bigEndian, bool byteOrderMark) {
  std::string out;
  const auto unit = [&](char32_t u) {
    // Each 16-bit unit is split into two bytes here, so the result does not depend on the byte
    // order of the host.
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
      // Characters from U+10000 up take a surrogate pair. For U+1F600 the offset is 0xF600, which
      // gives 0xD83D and then 0xDE00.
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

// The bytes of `characters` in a code page, by iconv's name for it ("KOI8-R", "CP866").
inline std::string encodedIn(const char* codePage, std::u32string_view characters) {
  // iconv_open takes the target encoding first. Naming the byte order of the source matches the
  // low-byte-first loop below and needs no byte order mark.
  const iconv_t converter = iconv_open(codePage, "UTF-32LE");
  if (converter == reinterpret_cast<iconv_t>(-1))
    throw std::invalid_argument(std::string("iconv knows no ") + codePage);
  std::string in;
  for (const char32_t c : characters) {
    for (int shift = 0; shift < 32; shift += 8) in += static_cast<char>((c >> shift) & 0xFF);
  }
  // Four bytes for each character is ample for a single-byte code page; the unused tail is cut off
  // at the end.
  std::string out(characters.size() * 4, '\0');
  char* inAt = in.data();
  char* outAt = out.data();
  std::size_t inLeft = in.size();
  std::size_t outLeft = out.size();
  const std::size_t done = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
  // Closed before the result is checked, so that the throw below does not leak the converter.
  iconv_close(converter);
  if (done == static_cast<std::size_t>(-1))
    throw std::invalid_argument(std::string("no ") + codePage + " byte for a test character");
  out.resize(out.size() - outLeft);
  return out;
}

inline std::string koi8rOf(std::u32string_view characters) {
  return encodedIn("KOI8-R", characters);
}

inline std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

}  // namespace vexo::test
