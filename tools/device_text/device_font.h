// The built-in font as the book tool measures text with it, read from the font's packed tables
// (render/font_tables.h). Those tables need nothing of the firmware, unlike render/font.h, whose
// drawing half calls the host; a test holds these answers to the applet's own.
#pragma once

#include <cstdint>

#include "render/font_tables.h"

namespace vexo::tools {

inline bool deviceHasGlyph(std::uint8_t byte) { return kBitmapFont.glyphOffsets[byte] != kNoGlyph; }

// The glyph's advance in pixels, 0 without a glyph.
inline std::int32_t deviceCharAdvance(std::uint8_t byte) {
  const std::int32_t offset = kBitmapFont.glyphOffsets[byte];
  return offset == kNoGlyph ? 0 : kBitmapFont.glyphData[offset];
}

}  // namespace vexo::tools
