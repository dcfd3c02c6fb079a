/*
 * Decodes along one of three paths: a table lookup for single-byte code pages, common::Utf8Decoder
 * for UTF-8, and a small state machine over pairs of bytes for UTF-16. Whatever a piece leaves
 * unfinished stays in the members until the next decode, so pieces must come in file order and
 * finish after the last one.
 */
#include "tools/encodings/text_decoder.h"

namespace vexo::tools {
namespace {

constexpr char32_t kByteOrderMark = 0xFEFF;

// A single-byte code page, a character per byte by table. None of its bytes stands for the
// byte order mark, so there is none to drop.
void decodeSingleBytes(const ByteCharacters& characters, std::span<const std::uint8_t> bytes,
                       std::u32string& out) {
  const std::size_t at = out.size();
  out.resize(at + bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) out[at + i] = characters[bytes[i]];
}

}  // namespace

// The table pointer doubles as the switch in decode: null means UTF-8 or UTF-16.
TextDecoder::TextDecoder(TextEncoding encoding)
    : encoding_(encoding),
      byteCharacters_(isSingleByte(encoding) ? &byteCharactersOf(encoding) : nullptr) {}

void TextDecoder::put(char32_t character, std::u32string& out) {
  const bool first = !started_;
  started_ = true;
  // Dropped only as the very first character; a later U+FEFF is kept as text.
  if (first && character == kByteOrderMark) return;
  out += character;
}

void TextDecoder::decode(std::span<const std::uint8_t> bytes, std::u32string& out) {
  if (byteCharacters_) {
    decodeSingleBytes(*byteCharacters_, bytes, out);
    if (!bytes.empty()) started_ = true;
  } else if (encoding_ == TextEncoding::Utf8) {
    for (const std::uint8_t byte : bytes) decodeUtf8(byte, out);
  } else {
    for (const std::uint8_t byte : bytes) decodeUtf16(byte, out);
  }
}

void TextDecoder::decodeUtf8(std::uint8_t byte, std::u32string& out) {
  // An ASCII byte that interrupts a sequence must still reach utf8_, which holds the unfinished
  // part.
  if (byte < 0x80 && !utf8_.pending()) {  // ASCII, the commonest
    out += byte;
    started_ = true;
    return;
  }
  utf8_.feed(byte, [&](std::optional<char32_t> character) {
    put(character.value_or(common::kReplacementCharacter), out);
  });
}

void TextDecoder::decodeUtf16(std::uint8_t byte, std::u32string& out) {
  if (unitBytes_ == 0) {
    firstByte_ = byte;
    unitBytes_ = 1;
    return;
  }
  unitBytes_ = 0;
  const char32_t unit = encoding_ == TextEncoding::Utf16Le
                            ? char32_t{firstByte_} | char32_t{byte} << 8
                            : char32_t{firstByte_} << 8 | char32_t{byte};
  if (highSurrogate_ != 0) {
    const char32_t high = highSurrogate_;
    highSurrogate_ = 0;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      // For example, the units D83D and DE00 give 0x10000 + 0xF400 + 0x200 = U+1F600.
      put(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00), out);
      return;
    }
    // The high surrogate had no partner. The current unit is not used up by this and is judged on
    // its own below, so D800 0041 gives U+FFFD and then "A".
    put(common::kReplacementCharacter, out);
  }
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    highSurrogate_ = unit;
  } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
    put(common::kReplacementCharacter, out);
  } else {
    put(unit, out);
  }
}

void TextDecoder::finish(std::u32string& out) {
  // One U+FFFD stands for the whole tail, even when a high surrogate and an odd byte are both
  // left.
  if (utf8_.pending() || unitBytes_ > 0 || highSurrogate_ != 0) {
    put(common::kReplacementCharacter, out);
  }
  utf8_.reset();
  unitBytes_ = 0;
  highSurrogate_ = 0;
}

}  // namespace vexo::tools
