/*
 * Turns bytes in one of five encodings into UTF-32, taking the input in pieces of any size.
 * decode() handles one byte at a time and keeps unfinished sequences in members, so a character
 * may be split between two calls. Every decoded character passes through put(), which drops a
 * leading byte order mark. Malformed UTF-8 and UTF-16 become replacement characters instead of
 * errors. finish() must follow the last piece, or a sequence cut off at the end goes unreported.
 */
#include "tools/text_decoder.h"

#include <array>

#include "sim/cp1251.h"

namespace vexo::tools {
namespace {

constexpr char32_t kByteOrderMark = 0xFEFF;

// Bytes 0x80 to 0xFF; the lower half is ASCII.
constexpr std::array<char16_t, 128> kKoi8rUpperHalf = {
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524, 0x252C, 0x2534, 0x253C, 0x2580,
    0x2584, 0x2588, 0x258C, 0x2590, 0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248,
    0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7, 0x2550, 0x2551, 0x2552, 0x0451,
    0x2553, 0x2554, 0x2555, 0x2556, 0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x255E,
    0x255F, 0x2560, 0x2561, 0x0401, 0x2562, 0x2563, 0x2564, 0x2565, 0x2566, 0x2567, 0x2568, 0x2569,
    0x256A, 0x256B, 0x256C, 0x00A9, 0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433,
    0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x044F, 0x0440, 0x0441,
    0x0442, 0x0443, 0x0436, 0x0432, 0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,
    0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413, 0x0425, 0x0418, 0x0419, 0x041A,
    0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412,
    0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A,
};

}  // namespace

char32_t unicodeOfKoi8r(std::uint8_t byte) {
  return byte < 0x80 ? char32_t{byte} : char32_t{kKoi8rUpperHalf[byte - 0x80u]};
}

// Only the very first character can be dropped as a mark; a later U+FEFF is kept as text. A
// replacement character counts as the first one too.
void TextDecoder::put(char32_t character, std::u32string& out) {
  const bool first = !started_;
  started_ = true;
  if (first && character == kByteOrderMark) return;
  out += character;
}

void TextDecoder::decode(std::span<const std::uint8_t> bytes, std::u32string& out) {
  for (const std::uint8_t byte : bytes) {
    switch (encoding_) {
      case TextEncoding::Utf8:
        decodeUtf8(byte, out);
        break;
      case TextEncoding::Utf16Le:
      case TextEncoding::Utf16Be:
        decodeUtf16(byte, out);
        break;
      case TextEncoding::Cp1251:
        put(sim::unicodeOfCp1251(byte), out);
        break;
      case TextEncoding::Koi8r:
        put(unicodeOfKoi8r(byte), out);
        break;
    }
  }
}

// The lead byte sets how many continuation bytes are pending and the least value that length may
// encode. For 0xD0 0x96, the lead leaves 0x10 in partial_, and the second byte makes it 0x10 << 6
// | 0x16 = 0x416.
void TextDecoder::decodeUtf8(std::uint8_t byte, std::u32string& out) {
  if (pending_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      partial_ = partial_ << 6 | (byte & 0x3Fu);
      if (--pending_ == 0) {
        // Refuses overlong forms, surrogates and values past Unicode's end. 0xC0 0x80 decodes to
        // 0, below the least value 0x80 for two bytes, and so becomes a replacement.
        const bool valid = partial_ >= least_ && partial_ <= 0x10FFFF &&
                           !(partial_ >= 0xD800 && partial_ <= 0xDFFF);
        put(valid ? partial_ : kReplacementCharacter, out);
      }
      return;
    }
    // The sequence broke off: it stands for one replacement, and this byte starts afresh.
    pending_ = 0;
    put(kReplacementCharacter, out);
  }
  if (byte < 0x80) {
    put(byte, out);
  } else if ((byte & 0xE0) == 0xC0) {
    pending_ = 1;
    partial_ = byte & 0x1Fu;
    least_ = 0x80;
  } else if ((byte & 0xF0) == 0xE0) {
    pending_ = 2;
    partial_ = byte & 0x0Fu;
    least_ = 0x800;
  } else if ((byte & 0xF8) == 0xF0) {
    pending_ = 3;
    partial_ = byte & 0x07u;
    least_ = 0x10000;
  } else {
    // A continuation byte with no lead before it, or a byte from 0xF8 up, which starts no
    // sequence.
    put(kReplacementCharacter, out);
  }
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
  // A high surrogate is waiting for its partner. 0xD83D followed by 0xDE00 gives 0x10000 + 0xF400
  // + 0x200 = 0x1F600. Any other unit costs the waiting one a replacement and is then handled
  // below in its own right.
  if (highSurrogate_ != 0) {
    const char32_t high = highSurrogate_;
    highSurrogate_ = 0;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      put(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00), out);
      return;
    }
    put(kReplacementCharacter, out);
  }
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    highSurrogate_ = unit;
  } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
    put(kReplacementCharacter, out);
  } else {
    put(unit, out);
  }
}

// Whatever is left over yields a single replacement, even when a high surrogate and half a unit
// are both waiting. started_ stays set, so a byte order mark decoded afterwards would be kept.
void TextDecoder::finish(std::u32string& out) {
  if (pending_ > 0 || unitBytes_ > 0 || highSurrogate_ != 0) put(kReplacementCharacter, out);
  pending_ = 0;
  unitBytes_ = 0;
  highSurrogate_ = 0;
}

}  // namespace vexo::tools
