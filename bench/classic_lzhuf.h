// The classic LZHUF encoder, Okumura's and Yoshizaki's public-domain algorithm of 1988: a 4 KiB
// window searched through binary trees, the longest match taken greedily, literals and lengths in
// an adaptive Huffman code and distances in a fixed prefix code. Written here from that algorithm
// as the yardstick our own encoder is measured against; it ships nowhere.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vexo::bench {

// The whole stream: the 4-byte little-endian length, then the coded bits, most significant first.
std::vector<std::uint8_t> classicLzhufCompress(std::span<const std::uint8_t> text);

}  // namespace vexo::bench
