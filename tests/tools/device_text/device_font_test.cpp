#include "tools/device_text/device_font.h"

#include <gtest/gtest.h>

#include "render/font.h"

namespace vexo {
namespace {

// The book tool measures lines with the font's tables; the reader breaks them with its own font
// code. They must agree on every byte, or a line that fits for the tool is cut on the screen.
TEST(DeviceFont, MeasuresEveryByteAsTheReaderDoes) {
  int glyphs = 0;
  for (unsigned byte = 0; byte < 256; ++byte) {
    const auto ch = static_cast<std::uint8_t>(byte);
    EXPECT_EQ(tools::deviceHasGlyph(ch), hasGlyph(ch)) << byte;
    EXPECT_EQ(tools::deviceCharAdvance(ch), charAdvance(ch)) << byte;
    if (hasGlyph(ch)) ++glyphs;
  }
  EXPECT_EQ(glyphs, kGlyphCount);
}

}  // namespace
}  // namespace vexo
