// Text made to meet every line rule often: words of every width up to wider than a line, narrow
// and wide letters, breaks of each kind, runs of spaces past the slot, CR, LF and codes without a
// glyph between letters, over many of the decoder's runs.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "tests/support/cp1251_literal.h"

namespace vexo::test {

inline std::string awkwardText(std::uint32_t seed, std::size_t size = 20000) {
  std::mt19937 random(seed);
  const auto below = [&random](std::size_t n) { return random() % n; };
  const std::string letters = "aiWm" + cp1251("жыШщ");
  const std::string noGlyph("\x01\n\t\x7F\x98\0", 6);
  const std::string ends[] = {".", ", ", "-", "\r\n", "\r"};
  std::string text;
  while (text.size() < size) {
    const std::size_t wordLength = below(8) == 0 ? 12 + below(40) : 1 + below(9);
    for (std::size_t i = 0; i < wordLength; ++i) {
      text += letters[below(letters.size())];
      if (below(40) == 0) text += noGlyph[below(noGlyph.size())];
    }
    const std::size_t end = below(12);
    if (end < std::size(ends)) {
      text += ends[end];
    } else {
      text += std::string(end == std::size(ends) ? 1 + below(70) : 1, ' ');
    }
  }
  return text;
}

}  // namespace vexo::test
