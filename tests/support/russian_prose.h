// Deterministic pseudo-random Russian prose in code page 1251 with CR line ends: sentences of
// common words with commas and full stops, paragraphs as lines, now and then a line of
// dialogue. Realistic enough to measure the encoder and the page window on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexo::test {

// Exactly `byteCount` bytes; the same seed always gives the same text.
std::vector<std::uint8_t> generateRussianProse(std::size_t byteCount, std::uint64_t seed = 1);

}  // namespace vexo::test
