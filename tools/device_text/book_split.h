// Where a long book's device text is cut into parts: at most `limit` bytes each, continuation
// line included, cut at the best boundary before the limit. A chapter start in the second half
// of what fits is best (earlier ones would leave a part far shorter than it need be), else the
// last paragraph start, and only inside one paragraph longer than the limit the last sentence
// start, else the last space, else the limit itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexo::tools {

// The reader decodes a book from its start for page up and for going to the end, so page up at
// the end of a part costs about 79.3 ARM instructions per byte of the part's text (the device
// image on a 1 MiB Russian book, bench/arm_image_bench.cpp BM_ArmMebibytePageUpAtTheEnd, counter
// instructions_per_text_byte: 79.2, and 79.3 on a part of this limit) plus about 0.2M for the
// paint. One second at 100 MHz is 100M instructions, so a part may hold (100M - 0.2M) / 79.3 =
// 1,258,000 bytes; 1,152 KiB leaves 6% for texts that decode slower (93.5M at the limit).
// BM_ArmAutoSplitLimitPageUpAtTheEnd checks it on a book of this size, and
// BM_ArmSetAutoSplitLimitPageUpAtTheEnd on text whose lines the tool set, whose marks take no
// glyph and whose lines end at a CR rather than being cut back.
inline constexpr std::uint64_t kAutoPartLimit = std::uint64_t{1152} << 10;
// The smallest limit --split takes: room for text beside the continuation line.
inline constexpr std::uint64_t kSmallestPartLimit = 256;

// Bytes [offset, offset + length) of the text, or as many of them as there are.
using TextRange = std::function<std::string(std::uint64_t offset, std::size_t length)>;

// The offsets where parts after the first begin; none when the text fits in one part. Every part
// but the last keeps `reserve` bytes free for its continuation line. `chapterStarts` ascend.
std::vector<std::uint64_t> partCuts(const TextRange& text, std::uint64_t size,
                                    const std::vector<std::uint64_t>& chapterStarts,
                                    std::uint64_t limit, std::uint64_t reserve);

}  // namespace vexo::tools
