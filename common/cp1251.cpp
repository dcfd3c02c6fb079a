/*
 * Converts between code page 1251 and Unicode using one written-out table and a reverse table
 * computed from it at compile time. Bytes below 0x80 bypass both tables. Decoding cannot fail,
 * while encoding gives up on the whole string at the first character without a byte.
 */
#include "common/cp1251.h"

#include <algorithm>
#include <array>

#include "common/unicode_composition.h"
#include "common/utf8.h"

namespace vexo::common {
namespace {

// A code page's bytes 0x80 to 0xFF; the lower half is ASCII.
using UpperHalf = std::array<char16_t, 128>;
// Marks a byte without a character. Decoding returns it as it stands, but the reverse table leaves
// it out, so U+FFFD itself cannot be encoded.
constexpr char16_t kUnassigned = 0xFFFD;

// Entry i belongs to byte 0x80 + i: entry 64 is U+0410, so byte 0xC0 decodes to it.
constexpr UpperHalf kCp1251UpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The table from characters to bytes covers the characters up to the highest assigned one.
constexpr std::size_t reverseSizeOf(const UpperHalf& upper) {
  // The highest character here is U+2122, which gives 0x2123 entries. Counting the marker would
  // stretch the table to 0xFFFE.
  std::size_t highest = 0;
  for (const char16_t c : upper) {
    if (c != kUnassigned) highest = std::max<std::size_t>(highest, c);
  }
  return highest + 1;
}

// The byte of each character of the upper half; 0 for characters it lacks.
template <std::size_t Size>
constexpr std::array<std::uint8_t, Size> reverseOf(const UpperHalf& upper) {
  // Zero can mean "no byte" because the stored values start at 0x80.
  std::array<std::uint8_t, Size> bytes{};
  for (std::size_t i = 0; i < upper.size(); ++i) {
    if (upper[i] != kUnassigned) bytes[upper[i]] = static_cast<std::uint8_t>(0x80 + i);
  }
  return bytes;
}

// A reverse table is only right when no two bytes stand for the same character.
template <std::size_t Size>
constexpr bool roundTrips(const UpperHalf& upper, const std::array<std::uint8_t, Size>& bytes) {
  // If two bytes shared a character, the later one would have overwritten the earlier, whose
  // comparison then fails.
  for (std::size_t i = 0; i < upper.size(); ++i) {
    if (upper[i] != kUnassigned && bytes[upper[i]] != 0x80 + i) return false;
  }
  return true;
}

constexpr auto kCp1251Bytes = reverseOf<reverseSizeOf(kCp1251UpperHalf)>(kCp1251UpperHalf);
// A duplicate typed into the table stops the build instead of encoding a wrong byte.
static_assert(roundTrips(kCp1251UpperHalf, kCp1251Bytes));

char32_t unicodeOf(const UpperHalf& upper, std::uint8_t byte) {
  return byte < 0x80 ? char32_t{byte} : char32_t{upper[byte - 0x80u]};
}

template <std::size_t Size>
std::optional<std::uint8_t> byteOf(const std::array<std::uint8_t, Size>& bytes,
                                   char32_t character) {
  // ASCII has no entries in the reverse table, so it must be answered first; this also lets U+0000
  // encode as byte 0.
  if (character < 0x80) return static_cast<std::uint8_t>(character);
  // The size test guards the index: U+1F600, for one, lies far beyond the table.
  if (character >= Size || bytes[character] == 0) return std::nullopt;
  return bytes[character];
}

}  // namespace

char32_t unicodeOfCp1251(std::uint8_t byte) { return unicodeOf(kCp1251UpperHalf, byte); }
std::optional<std::uint8_t> cp1251Of(char32_t character) { return byteOf(kCp1251Bytes, character); }

std::string utf8FromCp1251(std::string_view bytes) {
  std::string out;
  // Two bytes suit Cyrillic letters; characters such as U+20AC take three, and the string then
  // grows if needed.
  out.reserve(bytes.size() * 2);
  // The cast matters where char is signed: 0xC0 would otherwise be negative.
  for (const char byte : bytes) appendUtf8(out, unicodeOfCp1251(static_cast<std::uint8_t>(byte)));
  return out;
}

std::optional<std::string> encodeCp1251(std::string_view utf8) {
  const std::optional<std::u32string> characters = decodeUtf8(utf8);
  if (!characters) return std::nullopt;
  std::string bytes;
  bytes.reserve(characters->size());
  // A letter spelled as U+0438 and U+0306 would fail, as the mark has no byte, whereas the single
  // character U+0439 is byte 0xE9. The text therefore passes through composed before the lookup.
  for (const char32_t c : composed(*characters)) {
    const std::optional<std::uint8_t> byte = cp1251Of(c);
    if (!byte) return std::nullopt;
    bytes += static_cast<char>(*byte);
  }
  return bytes;
}

}  // namespace vexo::common
