// Text for the device: code page 1251 bytes with CR line ends, restricted to the characters its
// font can show (printable ASCII and the Cyrillic letters А to я). For now Ё and ё become Е and е
// and every other character becomes '?', reported to the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::tools {

// A character that had no byte, and how often it was met.
struct UnmappedCharacter {
  char32_t character;
  std::size_t count;
};

struct DeviceText {
  std::string bytes;                        // code page 1251
  std::vector<UnmappedCharacter> unmapped;  // in order of first appearance
};

// The characters of well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF);
// nullopt otherwise.
std::optional<std::u32string> decodeUtf8(std::string_view utf8);

// The code page 1251 bytes of UTF-8 text; nullopt when it is not well-formed or holds a
// character the code page lacks. For ids, which are compared, never shown.
std::optional<std::string> encodeCp1251(std::string_view utf8);

// The device byte of a character: ASCII as it is, А to я, Ё and ё as Е and е.
std::optional<std::uint8_t> deviceByteOf(char32_t character);

// Maps characters one by one; those without a device byte become '?'.
DeviceText deviceTextOf(std::u32string_view characters);

// A text file's bytes: read as UTF-8 when they are well-formed UTF-8 (a leading byte order mark
// is dropped), else as code page 1251. LF and CR LF become CR.
DeviceText importText(std::string_view fileBytes);

// "U+00AB '«' (3 times), ..." for messages.
std::string describeUnmapped(const std::vector<UnmappedCharacter>& unmapped);

}  // namespace vexo::tools
