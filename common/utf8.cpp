/*
 * Converts whole strings between UTF-8 and UTF-32. Both decoding functions feed a local
 * Utf8Decoder byte by byte and then ask pending(), since a sequence cut off by the end is never
 * emitted; one refuses the whole text, the other substitutes U+FFFD. Encoding goes through
 * appendUtf8.
 */
#include "common/utf8.h"

namespace vexo::common {

std::optional<std::u32string> decodeUtf8(std::string_view utf8) {
  std::u32string characters;
  // Each character or malformed sequence uses up at least one byte, so this capacity suffices.
  characters.reserve(utf8.size());
  Utf8Decoder decoder;
  bool wellFormed = true;
  for (const char byte : utf8) {
    decoder.feed(static_cast<std::uint8_t>(byte), [&](std::optional<char32_t> character) {
      if (character) {
        characters += *character;
      } else {
        wellFormed = false;
      }
    });
    // The flag is never set back, so a good character completed by the same byte cannot hide the
    // malformed sequence before it.
    if (!wellFormed) return std::nullopt;
  }
  if (decoder.pending()) return std::nullopt;
  return characters;
}

std::u32string decodeUtf8Replacing(std::string_view utf8) {
  std::u32string characters;
  characters.reserve(utf8.size());
  Utf8Decoder decoder;
  for (const char byte : utf8) {
    decoder.feed(static_cast<std::uint8_t>(byte), [&characters](std::optional<char32_t> character) {
      characters += character.value_or(kReplacementCharacter);
    });
  }
  if (decoder.pending()) characters += kReplacementCharacter;
  return characters;
}

// Expects a valid character: a surrogate would become three bytes that decodeUtf8 refuses. U+20AC
// takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string utf8Of(std::u32string_view characters) {
  std::string out;
  out.reserve(characters.size());
  for (const char32_t c : characters) appendUtf8(out, c);
  return out;
}

}  // namespace vexo::common
