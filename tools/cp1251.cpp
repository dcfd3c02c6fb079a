#include "tools/cp1251.h"

#include <algorithm>
#include <cstdio>

#include "sim/cp1251.h"

namespace vexo::tools {
namespace {

constexpr char32_t kCapitalA = 0x0410;
constexpr char32_t kSmallYa = 0x044F;
constexpr char32_t kCapitalYo = 0x0401;
constexpr char32_t kSmallYo = 0x0451;
constexpr char32_t kByteOrderMark = 0xFEFF;
constexpr std::uint8_t kCapitalYe = 0xC5;
constexpr std::uint8_t kSmallYe = 0xE5;

bool isContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

std::u32string charactersOfCp1251(std::string_view bytes) {
  std::u32string characters;
  characters.reserve(bytes.size());
  for (char byte : bytes) characters += sim::unicodeOfCp1251(static_cast<std::uint8_t>(byte));
  return characters;
}

std::u32string withCarriageReturns(std::u32string_view characters) {
  std::u32string out;
  out.reserve(characters.size());
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (characters[i] == U'\r' && i + 1 < characters.size() && characters[i + 1] == U'\n') continue;
    out += characters[i] == U'\n' ? U'\r' : characters[i];
  }
  return out;
}

}  // namespace

std::optional<std::u32string> decodeUtf8(std::string_view utf8) {
  std::u32string characters;
  characters.reserve(utf8.size());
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
    if (utf8.size() - i < length) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<std::uint8_t>(utf8[i + k]);
      if (!isContinuation(byte)) return std::nullopt;
      c = c << 6 | (byte & 0x3Fu);
    }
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

std::optional<std::uint8_t> deviceByteOf(char32_t character) {
  if (character < 0x80) return static_cast<std::uint8_t>(character);
  if (character == kCapitalYo) return kCapitalYe;
  if (character == kSmallYo) return kSmallYe;
  if (character >= kCapitalA && character <= kSmallYa) return sim::cp1251Of(character);
  return std::nullopt;
}

DeviceText deviceTextOf(std::u32string_view characters) {
  DeviceText text;
  text.bytes.reserve(characters.size());
  for (char32_t c : characters) {
    if (const std::optional<std::uint8_t> byte = deviceByteOf(c)) {
      text.bytes += static_cast<char>(*byte);
      continue;
    }
    text.bytes += '?';
    auto entry = std::find_if(text.unmapped.begin(), text.unmapped.end(),
                              [c](const UnmappedCharacter& u) { return u.character == c; });
    if (entry == text.unmapped.end()) {
      text.unmapped.push_back({c, 1});
    } else {
      ++entry->count;
    }
  }
  return text;
}

DeviceText importText(std::string_view fileBytes) {
  std::u32string characters;
  if (std::optional<std::u32string> utf8 = decodeUtf8(fileBytes)) {
    characters = std::move(*utf8);
    if (!characters.empty() && characters.front() == kByteOrderMark) characters.erase(0, 1);
  } else {
    characters = charactersOfCp1251(fileBytes);
  }
  return deviceTextOf(withCarriageReturns(characters));
}

std::string describeUnmapped(const std::vector<UnmappedCharacter>& unmapped) {
  std::string text;
  for (const UnmappedCharacter& entry : unmapped) {
    if (!text.empty()) text += ", ";
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(entry.character));
    text += code;
    if (entry.character >= 0x20 && entry.character != 0x7F) {
      text += " '";
      sim::appendUtf8(text, entry.character);
      text += "'";
    }
    if (entry.count > 1) text += " (" + std::to_string(entry.count) + " times)";
  }
  return text;
}

}  // namespace vexo::tools
