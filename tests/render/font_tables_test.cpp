/*
 * Checks the packed font data against a table of widths, the drawn glyph designs and rules about
 * letter shapes. A glyph's record is one width byte followed by its pixels as a continuous run of
 * bits, row after row, lowest bit first. The ink helpers read that data directly instead of
 * drawing, so a failure here points at the tables and not at the drawing code. The layout tests
 * take a zero in the width table to mean that the code has no record.
 */
#include "render/font_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "render/font.h"
#include "render/glyph_designs.h"

namespace vexo {
namespace {

// Advance widths by code page 1251 code, 0 where the font has no glyph.
constexpr std::int32_t kExpectedWidths[256] = {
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

// Rounds up to whole bytes, since rows are not padded but a record is. A glyph 6 wide and 13 high
// has 78 bits and takes 10 bytes.
std::int32_t bitmapBytes(std::int32_t width) { return (width * kGlyphHeight + 7) / 8; }

// The code must have a glyph and the column must be below its width; a larger column would read
// the next row's bits. In the record of 'A', column 3 of row 2 is bit 2 * 6 + 3 = 15, the top bit
// of the second bitmap byte, 0x80, so it is ink.
bool inkAt(std::uint8_t code, std::int32_t column, std::int32_t row) {
  const std::uint8_t* record = kBitmapFont.glyphData + kBitmapFont.glyphOffsets[code];
  const std::int32_t bit = row * record[0] + column;
  return ((record[1 + bit / 8] >> (bit % 8)) & 1) != 0;
}

// The advance bounds the scan, so a code with an advance of 0 returns false before its offset is
// ever used.
bool rowHasInk(std::uint8_t code, std::int32_t row) {
  for (std::int32_t column = 0; column < charAdvance(code); ++column) {
    if (inkAt(code, column, row)) return true;
  }
  return false;
}

// Has no width check of its own, so the caller must pass a column inside the glyph.
bool columnHasInk(std::uint8_t code, std::int32_t column) {
  for (std::int32_t row = 0; row < kGlyphHeight; ++row) {
    if (inkAt(code, column, row)) return true;
  }
  return false;
}

// A blank glyph gives kGlyphHeight here and -1 from bottomInkRow. Neither is a real row, so a
// letter that lost its ink fails the shape tests.
std::int32_t topInkRow(std::uint8_t code) {
  for (std::int32_t row = 0; row < kGlyphHeight; ++row) {
    if (rowHasInk(code, row)) return row;
  }
  return kGlyphHeight;
}

std::int32_t bottomInkRow(std::uint8_t code) {
  for (std::int32_t row = kGlyphHeight - 1; row >= 0; --row) {
    if (rowHasInk(code, row)) return row;
  }
  return -1;
}

bool isAnyOf(std::uint8_t code, std::initializer_list<std::uint8_t> codes) {
  for (const std::uint8_t c : codes) {
    if (c == code) return true;
  }
  return false;
}

TEST(FontTablesTest, AdvanceWidthsFollowTheWidthTableForEveryCode) {
  // The counter is wider than a byte on purpose: a std::uint8_t would wrap from 255 to 0 and the
  // loop would not end.
  for (std::int32_t code = 0; code < 256; ++code) {
    EXPECT_EQ(charAdvance(static_cast<std::uint8_t>(code)), kExpectedWidths[code])
        << "code 0x" << std::hex << code;
  }
}

TEST(FontTablesTest, GlyphsCoverPrintableAsciiAndCyrillicLettersOnly) {
  struct Range {
    std::int32_t first, last;
    bool covered;
  };
  const Range ranges[] = {
      {0x00, 0x1F, false},                       // controls, LF and CR among them
      {0x20, 0x7E, true},                        // printable ASCII
      {0x7F, 0x7F, false}, {0x80, 0xBF, false},  // Ё (0xA8) and ё (0xB8) among them
      {0xC0, 0xFF, true},                        // А to я
  };
  // The ranges join up without gaps from 0x00 to 0xFF. The covered ones hold 95 and 64 codes, so
  // the total must come to 159.
  std::int32_t glyphs = 0;
  for (const Range& range : ranges) {
    for (std::int32_t code = range.first; code <= range.last; ++code) {
      EXPECT_EQ(hasGlyph(static_cast<std::uint8_t>(code)), range.covered)
          << "code 0x" << std::hex << code;
      if (range.covered) ++glyphs;
    }
  }
  EXPECT_EQ(glyphs, kGlyphCount);
}

TEST(FontTablesTest, RecordOfAMatchesItsPublishedBytes) {
  const std::uint8_t expected[] = {0x06, 0x00, 0x80, 0x20, 0x14, 0x45,
                                   0x89, 0xBE, 0x28, 0x02, 0x00};
  const std::int32_t offset = kBitmapFont.glyphOffsets[0x41];
  // These bounds stop the test before the loop, which would otherwise read outside the glyph data
  // on a bad offset.
  ASSERT_GE(offset, 0);
  ASSERT_LE(offset + static_cast<std::int32_t>(sizeof expected), kGlyphDataSize);
  for (std::size_t i = 0; i < sizeof expected; ++i) {
    EXPECT_EQ(kBitmapFont.glyphData[static_cast<std::size_t>(offset) + i], expected[i])
        << "byte " << i;
  }
}

TEST(FontTablesTest, RecordsLieBackToBackInCodeOrderFromTheSpace) {
  EXPECT_EQ(sizeof kBitmapFont.glyphData, 1581u);
  EXPECT_EQ(kBitmapFont.glyphOffsets[0x20], 0);
  std::int32_t offset = 0;
  for (std::int32_t code = 0; code < 256; ++code) {
    // A code without a glyph takes no space, so the running offset stays where it is for the next
    // code.
    if (kExpectedWidths[code] == 0) {
      EXPECT_EQ(kBitmapFont.glyphOffsets[code], kNoGlyph) << "code 0x" << std::hex << code;
      continue;
    }
    // Stops on the first mismatch, because the same offset indexes the data on the next line and
    // every later record builds on it.
    ASSERT_EQ(kBitmapFont.glyphOffsets[code], offset) << "code 0x" << std::hex << code;
    EXPECT_EQ(kBitmapFont.glyphData[offset], kExpectedWidths[code]);
    // The space is 3 wide: 39 bits make 5 bytes, and with the width byte the record for '!' starts
    // at offset 6.
    offset += 1 + bitmapBytes(kExpectedWidths[code]);
  }
  EXPECT_EQ(offset, kGlyphDataSize);
}

TEST(FontTablesTest, SpareBitsAfterEachBitmapAreZero) {
  for (std::int32_t code = 0; code < 256; ++code) {
    if (kExpectedWidths[code] == 0) continue;
    const std::int32_t width = kExpectedWidths[code];
    // A glyph 6 wide uses 78 of its 80 bits, leaving two to check; one 8 wide fills its 13 bytes
    // exactly and the loop does not run.
    const std::int32_t used = width * kGlyphHeight;
    const std::uint8_t* bitmap = kBitmapFont.glyphData + kBitmapFont.glyphOffsets[code] + 1;
    for (std::int32_t bit = used; bit < bitmapBytes(width) * 8; ++bit) {
      EXPECT_EQ((bitmap[bit / 8] >> (bit % 8)) & 1, 0) << "code 0x" << std::hex << code;
    }
  }
}

TEST(FontTablesTest, PackedBitmapsAreTheDesigns) {
  for (const GlyphDesign& design : kGlyphDesigns) {
    for (std::int32_t row = 0; row < kGlyphHeight; ++row) {
      for (std::int32_t column = 0; column < charAdvance(design.code); ++column) {
        EXPECT_EQ(inkAt(design.code, column, row), design.rows[row][column] == '#')
            << "code 0x" << std::hex << std::int32_t{design.code} << std::dec << " column "
            << column << " row " << row;
      }
    }
  }
}

TEST(FontTablesTest, SpaceHasNoInk) {
  for (std::int32_t row = 0; row < kGlyphHeight; ++row) EXPECT_FALSE(rowHasInk(0x20, row));
}

TEST(FontTablesTest, LeftmostColumnIsBlankExceptInEightGlyphs) {
  // ? J T _ j Т Ъ ъ
  const std::initializer_list<std::uint8_t> fullWidth = {'?', 'J', 'T', '_', 'j', 0xD2, 0xDA, 0xFA};
  // Comparing both ways catches a listed glyph that lost its first column as well as an unlisted
  // one that gained ink there. Elsewhere the blank column separates a glyph from the one before
  // it.
  for (const GlyphDesign& design : kGlyphDesigns) {
    EXPECT_EQ(columnHasInk(design.code, 0), isAnyOf(design.code, fullWidth))
        << "code 0x" << std::hex << std::int32_t{design.code};
  }
}

TEST(FontTablesTest, CapitalsAndDigitsStandOnRowsTwoToTen) {
  constexpr std::uint8_t kShortI = 0xC9;  // Й, whose breve reaches row 0
  const std::initializer_list<std::uint8_t> descending = {0xC4, 0xD6, 0xD9};  // Д Ц Щ
  // Expects exact rows rather than limits, so a glyph shifted by one row fails.
  auto check = [&](std::int32_t first, std::int32_t last) {
    for (std::int32_t code = first; code <= last; ++code) {
      const auto ch = static_cast<std::uint8_t>(code);
      EXPECT_EQ(topInkRow(ch), ch == kShortI ? 0 : 2) << "code 0x" << std::hex << code;
      EXPECT_EQ(bottomInkRow(ch), isAnyOf(ch, descending) ? 11 : 10)
          << "code 0x" << std::hex << code;
    }
  };
  check('0', '9');
  check('A', 'Z');
  check(0xC0, 0xDF);
}

TEST(FontTablesTest, SmallLettersHaveTheirBodyOnRowsFiveToTen) {
  // b d f h i j k l t б й ф: ascenders, dots and the breve
  const std::initializer_list<std::uint8_t> rising = {'b', 'd', 'f', 'h',  'i',  'j',
                                                      'k', 'l', 't', 0xE1, 0xE9, 0xF4};
  // g j p q y д р у ф ц щ
  const std::initializer_list<std::uint8_t> descending = {'g',  'j',  'p',  'q',  'y', 0xE4,
                                                          0xF0, 0xF3, 0xF4, 0xF6, 0xF9};
  auto check = [&](std::int32_t first, std::int32_t last) {
    for (std::int32_t code = first; code <= last; ++code) {
      const auto ch = static_cast<std::uint8_t>(code);
      EXPECT_TRUE(rowHasInk(ch, 5)) << "code 0x" << std::hex << code;
      EXPECT_TRUE(rowHasInk(ch, 10)) << "code 0x" << std::hex << code;
      EXPECT_GE(topInkRow(ch), 2) << "code 0x" << std::hex << code;
      // Ink above row 5 must match the list in both directions. A letter can be in both lists, as
      // 'j' and 0xF4 are, since top and bottom are checked separately.
      EXPECT_EQ(topInkRow(ch) < 5, isAnyOf(ch, rising)) << "code 0x" << std::hex << code;
      EXPECT_EQ(bottomInkRow(ch) > 10, isAnyOf(ch, descending)) << "code 0x" << std::hex << code;
      EXPECT_LE(bottomInkRow(ch), 12) << "code 0x" << std::hex << code;
    }
  };
  check('a', 'z');
  check(0xE0, 0xFF);
}

}  // namespace
}  // namespace vexo
