/*
 * Packs the glyph designs into the font's byte table while compiling, so nothing is built when the
 * applet runs. The static_asserts come first and packFont leans on them: it indexes each row up to
 * the advance width and writes records with no bounds tests of its own. A changed glyph or advance
 * must therefore satisfy them all, the fixed table size included.
 */
#include "render/font_tables.h"

#include "render/glyph_designs.h"

namespace vexo {

// The advance widths decide where lines break, so the designs must match them exactly: the
// checks below hold the designs to kGlyphAdvances.

namespace {

constexpr std::int32_t kAllGood = -1;

// Rows are not padded; only the glyph's end is rounded up to a whole byte. Width 5 gives 65 bits,
// hence 9 bytes.
constexpr std::int32_t bitmapBytes(std::int32_t width) { return (width * kGlyphHeight + 7) / 8; }

constexpr bool rowIsWellFormed(const char* row, std::int32_t width) {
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

constexpr std::int32_t firstGlyphOutOfOrder() {
  std::int32_t previous = -1;
  for (const GlyphDesign& design : kGlyphDesigns) {
    // Equality fails too, so a code designed twice is caught here; starting from -1 lets code 0
    // pass.
    if (design.code <= previous) return design.code;
    previous = design.code;
  }
  return kAllGood;
}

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
    size += 1 + bitmapBytes(kGlyphAdvances[design.code]);
  }
  return size;
}

static_assert(firstGlyphWithBadRow() == kAllGood,
              "a glyph row has the wrong width or a character other than # and .");
static_assert(firstGlyphOutOfOrder() == kAllGood, "glyph designs must be in ascending code order");
static_assert(firstCodeWithoutDesign() == kAllGood, "a code with an advance width has no design");
// With codes unique and no advancing code missing, the exact count leaves no room for a design
// whose advance is 0.
static_assert(sizeof kGlyphDesigns / sizeof kGlyphDesigns[0] == kGlyphCount);
static_assert(packedSize() == kGlyphDataSize);

constexpr BitmapFont packFont() {
  BitmapFont font{};
  // Offset 0 is the first record's place, so the zeros of the initialiser cannot stand for a
  // missing glyph.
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
        // At width 5, row 2, column 3 is bit 13: bit 5 of byte 1.
        const std::int32_t bit = row * width + column;
        bitmap[bit / 8] = static_cast<std::uint8_t>(bitmap[bit / 8] | (1u << (bit % 8)));
      }
    }
    offset += 1 + bitmapBytes(width);
  }
  return font;
}

}  // namespace

// The header's extern declaration gives this constant external linkage; a constexpr at namespace
// scope would otherwise be visible here only.
constexpr BitmapFont kBitmapFont = packFont();

}  // namespace vexo
