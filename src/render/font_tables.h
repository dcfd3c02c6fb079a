// The built-in font's packed tables, read in place when text is measured and drawn.
#pragma once

#include <cstdint>

namespace vexo {

inline constexpr std::int32_t kGlyphHeight = 13;
inline constexpr std::int32_t kGlyphCount = 159;
inline constexpr std::int32_t kGlyphDataSize = 1581;
inline constexpr std::int32_t kNoGlyph = -1;

// A glyph record is its width w (also its advance) followed by the w x 13 bitmap: pixel (c, r)
// is bit r * w + c, least significant bit first, 1 for ink, spare bits 0. Records lie back to
// back in ascending code order.
struct BitmapFont {
  std::int32_t glyphOffsets[256];  // offset of each code's record in glyphData, or kNoGlyph
  std::uint8_t glyphData[kGlyphDataSize];
};

extern const BitmapFont kBitmapFont;
// Each code's advance width, 2 to 8, or 0 for a code without a glyph: the one look-up that
// measuring and breaking text make for every character. Known at compile time, so that the line
// breaker can fold it into its own table.
inline constexpr std::uint8_t kGlyphAdvances[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x00
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x10
    3, 2, 4, 6, 6, 8, 6, 2, 4, 4, 6, 6, 3, 4, 2, 4,  // 0x20
    5, 3, 4, 4, 5, 4, 5, 5, 5, 5, 2, 3, 6, 4, 6, 4,  // 0x30
    8, 6, 6, 6, 6, 5, 5, 6, 6, 2, 3, 6, 5, 8, 6, 6,  // 0x40
    6, 6, 6, 6, 5, 6, 6, 8, 6, 6, 5, 3, 5, 3, 4, 5,  // 0x50
    3, 5, 5, 5, 5, 5, 3, 5, 5, 2, 2, 5, 2, 6, 5, 5,  // 0x60
    5, 5, 3, 4, 3, 5, 5, 6, 5, 5, 5, 4, 2, 4, 7, 0,  // 0x70
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x90
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xA0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xB0
    6, 6, 6, 5, 8, 5, 8, 6, 6, 7, 6, 7, 8, 6, 6, 6,  // 0xC0
    6, 6, 5, 6, 8, 6, 7, 6, 6, 7, 6, 8, 6, 6, 8, 5,  // 0xD0
    5, 5, 5, 4, 6, 5, 6, 5, 5, 5, 5, 6, 6, 5, 5, 5,  // 0xE0
    5, 5, 4, 5, 6, 5, 5, 5, 6, 6, 5, 7, 5, 5, 7, 5,  // 0xF0
};

}  // namespace vexo
