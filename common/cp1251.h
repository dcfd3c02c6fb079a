// Code page 1251, the device's character set, both ways by table: a byte to its Unicode
// character, and a character to its byte. Its lower half is ASCII. The book tool reads the other
// code pages through iconv (tools/encodings/text_encoding.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::common {

// The Unicode character of a code page 1251 byte; U+FFFD for the one unassigned byte (0x98).
char32_t unicodeOfCp1251(std::uint8_t byte);
// The byte that stands for a Unicode character in code page 1251, if there is one.
std::optional<std::uint8_t> cp1251Of(char32_t character);

std::string utf8FromCp1251(std::string_view bytes);
// The code page 1251 bytes of UTF-8 text; nullopt when it is not well-formed or holds a
// character the code page lacks. For ids, which are compared, never shown; text for the device's
// screen is spelled with the characters its font has first (tools/device_text/device_text.h).
std::optional<std::string> encodeCp1251(std::string_view utf8);

}  // namespace vexo::common
