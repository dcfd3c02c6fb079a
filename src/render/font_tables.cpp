/*
 * Packs the glyph designs, drawn as rows of # and ., into the bitmap font while compiling. The
 * advance table is the authority on widths: static checks hold the designs against it, and against
 * the declared glyph count and data size, so a mismatch stops the build. packFont relies on those
 * checks when it indexes rows and writes records back to back.
 */
#include "render/font_tables.h"

#include "render/glyph_designs.h"

namespace vexo {

// The advance widths decide where lines break, so the designs must match them exactly.
constexpr std::uint8_t kGlyphAdvances[256] = {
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

namespace {

constexpr std::int32_t kAllGood = -1;

// Rounds up to whole bytes: a glyph 5 wide has 65 bits and takes 9 bytes, the last 7 bits spare.
constexpr std::int32_t bitmapBytes(std::int32_t width) { return (width * kGlyphHeight + 7) / 8; }

constexpr bool rowIsWellFormed(const char* row, std::int32_t width) {
  // A null row counts as badly formed and is caught before it is read.
  if (row == nullptr) return false;
  std::int32_t length = 0;
  for (; row[length] != '\0'; ++length) {
    if (row[length] != '#' && row[length] != '.') return false;
  }
  return length == width;
}

// Each check gives the code of the first glyph that fails it, so that the compiler's message
// names the glyph.
constexpr std::int32_t firstGlyphWithBadRow() {
  for (const GlyphDesign& design : kGlyphDesigns) {
    for (const char* row : design.rows) {
      if (!rowIsWellFormed(row, kGlyphAdvances[design.code])) return design.code;
    }
  }
  return kAllGood;
}

// Requiring each code to exceed the one before also rules out duplicates, which would pack two
// records and leave the first unreachable.
constexpr std::int32_t firstGlyphOutOfOrder() {
  std::int32_t previous = -1;
  for (const GlyphDesign& design : kGlyphDesigns) {
    if (design.code <= previous) return design.code;
    previous = design.code;
  }
  return kAllGood;
}

// Covers the other direction, a width with no design behind it. Such a character would take up
// room in measured text, while drawChar would draw nothing and return 0.
constexpr std::int32_t firstCodeWithoutDesign() {
  for (std::int32_t code = 0; code < 256; ++code) {
    if (kGlyphAdvances[code] == 0) continue;
    bool designed = false;
    for (const GlyphDesign& design : kGlyphDesigns) designed = designed || design.code == code;
    if (!designed) return code;
  }
  return kAllGood;
}

constexpr std::int32_t packedSize() {
  std::int32_t size = 0;
  for (const GlyphDesign& design : kGlyphDesigns) {
    // One byte for the width, then the bitmap: a glyph 5 wide adds 10.
    size += 1 + bitmapBytes(kGlyphAdvances[design.code]);
  }
  return size;
}

static_assert(firstGlyphWithBadRow() == kAllGood,
              "a glyph row has the wrong width or a character other than # and .");
static_assert(firstGlyphOutOfOrder() == kAllGood, "glyph designs must be in ascending code order");
static_assert(firstCodeWithoutDesign() == kAllGood, "a code with an advance width has no design");
static_assert(sizeof kGlyphDesigns / sizeof kGlyphDesigns[0] == kGlyphCount);
static_assert(packedSize() == kGlyphDataSize);

constexpr BitmapFont packFont() {
  BitmapFont font{};
  // Zero is the offset of the first record, so the zeroed table would send codes without a design
  // to that glyph.
  for (std::int32_t& offset : font.glyphOffsets) offset = kNoGlyph;
  std::int32_t offset = 0;
  for (const GlyphDesign& design : kGlyphDesigns) {
    const std::int32_t width = kGlyphAdvances[design.code];
    font.glyphOffsets[design.code] = offset;
    font.glyphData[offset] = static_cast<std::uint8_t>(width);
    std::uint8_t* bitmap = font.glyphData + offset + 1;
    for (std::int32_t row = 0; row < kGlyphHeight; ++row) {
      for (std::int32_t column = 0; column < width; ++column) {
        if (design.rows[row][column] != '#') continue;
        // The order drawChar reads back: with width 6, row 2, column 3 is bit 15, the top bit of
        // the bitmap's byte 1.
        const std::int32_t bit = row * width + column;
        bitmap[bit / 8] = static_cast<std::uint8_t>(bitmap[bit / 8] | (1u << (bit % 8)));
      }
    }
    offset += 1 + bitmapBytes(width);
  }
  return font;
}

}  // namespace

// The header's extern declaration gives this table external linkage; without it a constexpr
// variable would be visible in this source file only.
constexpr BitmapFont kBitmapFont = packFont();

}  // namespace vexo
