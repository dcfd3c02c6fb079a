/*
 * Measures and draws text from the packed font tables one character at a time, setting each ink
 * pixel through setPixel in one shared text colour. Drawing returns the same width that measuring
 * looks up, so both agree on where the next character goes.
 */
#include "render/font.h"

#include "host/applet_state.h"

namespace vexo {
namespace {

VEXO_STATE Colour textColour = Colour::Black;

}  // namespace

void setTextColour(Colour colour) { textColour = colour; }

bool hasGlyph(std::uint8_t ch) { return kGlyphAdvances[ch] != 0; }

std::int32_t charAdvance(std::uint8_t ch) { return kGlyphAdvances[ch]; }

std::int32_t drawChar(HostWord ctx, std::int32_t x, std::int32_t y, std::uint8_t ch) {
  const std::int32_t offset = kBitmapFont.glyphOffsets[ch];
  if (offset == kNoGlyph) return 0;
  const std::uint8_t* record = kBitmapFont.glyphData + offset;
  const std::int32_t width = record[0];
  const std::uint8_t* bitmap = record + 1;
  // Rows are not byte-aligned: the bit count runs on from one row into the next.
  std::int32_t bit = 0;
  for (std::int32_t row = 0; row < kGlyphHeight; ++row) {
    for (std::int32_t column = 0; column < width; ++column, ++bit) {
      // The lowest bit of a byte is its leftmost pixel: in a glyph 5 wide, row 1, column 3 is bit
      // 8, the lowest bit of the second byte.
      if (((bitmap[bit / 8] >> (bit % 8)) & 1) != 0) setPixel(ctx, x + column, y + row, textColour);
    }
  }
  return width;
}

void drawText(HostWord ctx, std::int32_t x, std::int32_t y, const std::uint8_t* text,
              std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) x += drawChar(ctx, x, y, text[i]);
}

std::int32_t textWidth(const std::uint8_t* text, std::int32_t n) {
  std::int32_t width = 0;
  for (std::int32_t i = 0; i < n; ++i) width += charAdvance(text[i]);
  return width;
}

void drawCentredText(HostWord ctx, const std::uint8_t* text, std::int32_t y,
                     std::int32_t maxWidth) {
  std::int32_t n = 0;
  std::int32_t sum = 0;
  while (text[n] != 0) {
    sum += charAdvance(text[n]);
    if (sum > maxWidth) break;
    ++n;
  }
  // When the loop stops early, sum already includes the rejected character, so the width is
  // measured again over the n characters that fit.
  const std::int32_t width = textWidth(text, n);
  drawText(ctx, (kCentringSpan - width) / 2, y, text, n);
}

}  // namespace vexo
