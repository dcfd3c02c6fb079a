// Russian test texts are written in UTF-8 and turned into the device's code page here.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sim/cp1251.h"

namespace vexo::test {

inline std::string cp1251(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    auto c = static_cast<char32_t>(length == 1 ? lead : lead & (0x3F >> (length - 1)));
    for (int k = 1; k < length; ++k)
      c = c << 6 | (static_cast<std::uint8_t>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
    i += static_cast<std::size_t>(length);
    const auto byte = sim::cp1251Of(c);
    if (!byte) throw std::invalid_argument("no code page 1251 byte for a test character");
    out += static_cast<char>(*byte);
  }
  return out;
}

}  // namespace vexo::test
