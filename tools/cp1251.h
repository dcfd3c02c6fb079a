// Conversions between UTF-8 and code page 1251, the device's character set, over the one
// table of sim/cp1251.h. Text for the device's screen goes through device_text.h, which also
// spells the characters its font lacks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexo::tools {

// The characters of well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF);
// nullopt otherwise.
std::optional<std::u32string> decodeUtf8(std::string_view utf8);

// The code page 1251 bytes of UTF-8 text; nullopt when it is not well-formed or holds a
// character the code page lacks. For ids, which are compared, never shown.
std::optional<std::string> encodeCp1251(std::string_view utf8);

}  // namespace vexo::tools
