// Code page 1251, the device's character set, and its conversion to and from Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::sim {

// The Unicode character of a code page 1251 byte; U+FFFD for the one unassigned byte (0x98).
char32_t unicodeOfCp1251(std::uint8_t byte);
// The byte that stands for a Unicode character in code page 1251, if there is one.
std::optional<std::uint8_t> cp1251Of(char32_t character);
std::string utf8FromCp1251(std::string_view bytes);
void appendUtf8(std::string& out, char32_t character);

}  // namespace vexo::sim
