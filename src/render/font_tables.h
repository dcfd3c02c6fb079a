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
// measuring and breaking text make for every character.
extern const std::uint8_t kGlyphAdvances[256];

}  // namespace vexo
