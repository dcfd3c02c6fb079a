// Text in the built-in font: measuring and drawing code page 1251 bytes. Characters without a
// glyph (controls, CR and LF among them) are skipped everywhere with advance 0. Nothing clips:
// coordinates go to setPixel as computed.
#pragma once

#include <cstdint>

#include "host/host_word.h"
#include "host/services.h"
#include "render/font_tables.h"

namespace vexo {

// drawCentredText centres in this span whatever its maxWidth.
inline constexpr std::int32_t kCentringSpan = 93;

// Ink colour of every glyph drawn from now on; Black at start.
void setTextColour(Colour colour);

bool hasGlyph(std::uint8_t ch);
// The glyph's width, 2 to 8, or 0 without a glyph.
std::int32_t charAdvance(std::uint8_t ch);

// Draws the glyph's ink with its cell's top-left corner at (x, y) and returns its advance.
// Background pixels are left as they are.
std::int32_t drawChar(HostWord ctx, std::int32_t x, std::int32_t y, std::uint8_t ch);
// The first n characters, side by side; NUL is just a character without a glyph.
void drawText(HostWord ctx, std::int32_t x, std::int32_t y, const std::uint8_t* text,
              std::int32_t n);
std::int32_t textWidth(const std::uint8_t* text, std::int32_t n);
// The longest start of the NUL-terminated text at most maxWidth wide, centred in kCentringSpan
// pixels from x = 0 (the division truncating toward zero).
void drawCentredText(HostWord ctx, const std::uint8_t* text, std::int32_t y, std::int32_t maxWidth);

}  // namespace vexo
