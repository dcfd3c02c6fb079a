/*
 * Checks text measuring and drawing against the glyph designs and against pictures built from
 * simpler calls. Single characters are compared with their designs pixel by pixel; whole texts are
 * then compared with characters placed one at a time, and centred text with plain text at a
 * worked-out x. Such tests copy the display as the expected picture, clear it, and draw again. The
 * text colour is set by a call of its own and stays in force for later drawing.
 */
#include "render/font.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "render/boxes.h"
#include "render/glyph_designs.h"
#include "sim/firmware/firmware.h"
#include "tests/support/temp_folder.h"

namespace vexo {
namespace {

// Where plain char is signed, codes from 0x80 up would be negative; the font functions get them as
// unsigned bytes.
const std::uint8_t* bytes(const char* text) { return reinterpret_cast<const std::uint8_t*>(text); }

// Stops at the first NUL, so texts with a NUL inside are byte arrays passed with an explicit count
// instead.
std::int32_t lengthOf(const char* text) {
  std::int32_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

TEST(TextWidthTest, SumsTheAdvancesOfTheFirstNCharacters) {
  struct Case {
    const char* text;
    std::int32_t width;
  };
  // In the last case six codes without a glyph stand between A and Z; A advances 6, which leaves 5
  // for Z.
  const Case cases[] = {
      {"\xD1\xEE\xF5\xF0\xE0\xED\xE5\xED\xE8\xE5", 51},                  // Сохранение
      {"\xC2\xEE\xF1\xF1\xF2\xE0\xED\xEE\xE2\xEB\xE5\xED\xE8\xE5", 71},  // Восстановление
      {"\xC2\xE2\xE5\xE4\xE8\xF2\xE5 \xED\xEE\xEC\xE5\xF0", 65},  // Введите номер
      {"\xEC\xE5\xF2\xEA\xE8 (1-9) \xE8\xEB\xE8", 67},            // метки (1-9) или
      {"'0' \xE4\xEB\xFF \xE2\xFB\xF5\xEE\xE4\xE0", 65},          // '0' для выхода
      {"\xCA\xED\xE8\xE3\xE8 \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED\xFB", 79},  // Книги не найдены
      {"Vexo Book Reader", 77},
      {"A\x0D\x0A\x7F\xA8\xB8\x01Z", 11},  // characters without a glyph count 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textWidth(bytes(c.text), lengthOf(c.text)), c.width) << c.text;
  }
}

TEST(TextWidthTest, CountsOnlyTheFirstNCharactersAndNothingForNOfZeroOrLess) {
  const std::uint8_t text[] = {'A', 0, 'B', 'C'};  // a NUL inside the count has no glyph
  // A gives 6, the NUL 0 and B 6. The NUL does not end the text, and C lies outside the count.
  EXPECT_EQ(textWidth(text, 3), 12);
  EXPECT_EQ(textWidth(text, 1), 6);
  EXPECT_EQ(textWidth(text, 0), 0);
  EXPECT_EQ(textWidth(text, -5), 0);
}

class FontDrawingTest : public ::testing::Test {
 protected:
  // The colour is not tied to the fixture's device, so it is put back to black on both sides of a
  // test to keep one test's choice out of the next.
  void SetUp() override { setTextColour(Colour::Black); }
  void TearDown() override { setTextColour(Colour::Black); }

  HostWord ctx() const { return device.graphicsContext(); }
  sim::Display& display() { return device.display(); }

  test::TempFolder folder;
  sim::Firmware device{folder.path()};
};

TEST_F(FontDrawingTest, CharactersWithoutAGlyphDrawNothingAndAdvanceZero) {
  const std::uint8_t withoutGlyph[] = {0x00, 0x0A, 0x0D, 0x1F, 0x7F, 0x80, 0xA8, 0xB8, 0xBF};
  for (const std::uint8_t ch : withoutGlyph) {
    EXPECT_EQ(drawChar(ctx(), 10, 10, ch), 0) << "code 0x" << std::hex << std::int32_t{ch};
    EXPECT_FALSE(hasGlyph(ch));
  }
  EXPECT_EQ(display(), sim::Display{});
}

TEST_F(FontDrawingTest, SpaceDrawsNothingAndAdvancesThree) {
  EXPECT_EQ(drawChar(ctx(), 10, 10, ' '), 3);
  EXPECT_EQ(display(), sim::Display{});
}

TEST_F(FontDrawingTest, EachGlyphPaintsItsInkInTheTextColourFromTheCellCorner) {
  const Colour inks[] = {Colour::Black, Colour::DarkGrey, Colour::LightGrey};
  constexpr std::int32_t kX = 40;
  constexpr std::int32_t kY = 30;
  std::size_t glyph = 0;
  for (const GlyphDesign& design : kGlyphDesigns) {
    // The inks take turns, so neighbouring designs differ in colour and a glyph drawn in the
    // previous ink would fail. White is left out because it is the background.
    const Colour ink = inks[glyph++ % 3];
    display().fill(Colour::White);
    setTextColour(ink);
    const std::int32_t width = drawChar(ctx(), kX, kY, design.code);
    ASSERT_EQ(width, charAdvance(design.code));
    for (std::int32_t y = 0; y < sim::kDisplayHeight; ++y) {
      for (std::int32_t x = 0; x < sim::kDisplayWidth; ++x) {
        const std::int32_t column = x - kX;
        const std::int32_t row = y - kY;
        // The cell's top left corner is (40, 30), so the pixel at (42, 31) is column 2 of row 1.
        // Pixels outside the cell must stay white.
        const bool inCell = column >= 0 && column < width && row >= 0 && row < kGlyphHeight;
        // The inCell test comes first because row and column may be negative or past the design's
        // end.
        const bool isInk = inCell && design.rows[row][column] == '#';
        ASSERT_EQ(display().at(x, y), isInk ? ink : Colour::White)
            << "code 0x" << std::hex << std::int32_t{design.code} << std::dec << " at (" << x
            << ", " << y << ")";
      }
    }
  }
}

TEST_F(FontDrawingTest, EachInkPixelCostsOneHostCallAndBackgroundNone) {
  // Outside a paint the device counts every drawing call it receives.
  for (const GlyphDesign& design : kGlyphDesigns) {
    std::uint32_t inkPixels = 0;
    for (const char* row : design.rows) {
      for (const char* pixel = row; *pixel != '\0'; ++pixel) inkPixels += *pixel == '#' ? 1u : 0u;
    }
    // The counter runs on from glyph to glyph, so only its difference across one drawChar is
    // compared.
    const std::uint32_t callsBefore = device.strayDrawCalls();
    drawChar(ctx(), 20, 20, design.code);
    EXPECT_EQ(device.strayDrawCalls() - callsBefore, inkPixels)
        << "code 0x" << std::hex << std::int32_t{design.code};
  }
}

TEST_F(FontDrawingTest, TextPutsEachGlyphAtTheSumOfTheAdvancesBeforeIt) {
  // "Ab", then CR, NUL and Ё without glyphs, then "я"
  const std::uint8_t text[] = {'A', 'b', 0x0D, 0x00, 0xA8, 0xFF};
  // A at 3 advances 6, so b goes to 9; b advances 5, and the three codes without glyphs add
  // nothing, so the last letter goes to 14.
  drawChar(ctx(), 3, 20, 'A');
  drawChar(ctx(), 9, 20, 'b');
  drawChar(ctx(), 14, 20, 0xFF);
  const sim::Display expected = display();

  display().fill(Colour::White);
  drawText(ctx(), 3, 20, text, 6);
  EXPECT_EQ(display(), expected);
}

TEST_F(FontDrawingTest, TextWithACountOfZeroOrLessDrawsNothing) {
  const std::uint8_t text[] = {'A', 'B'};
  drawText(ctx(), 10, 10, text, 0);
  drawText(ctx(), 10, 10, text, -1);
  EXPECT_EQ(display(), sim::Display{});
}

TEST_F(FontDrawingTest, CentredTextDrawsTheLongestFittingStartCentredInNinetyThreePixels) {
  // Книги не найдены: 16 characters, 79 pixels
  const char* const noBooks = "\xCA\xED\xE8\xE3\xE8 \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED\xFB";
  struct Case {
    const char* text;
    // Limits only how many characters are drawn. Centring uses 93 pixels whatever the limit, so 90
    // and 79 both place the 79-pixel text at (93 - 79) / 2 = 7.
    std::int32_t maxWidth;
    std::int32_t x;      // where the drawn start begins
    std::int32_t drawn;  // characters drawn
  };
  const Case cases[] = {
      {noBooks, 90, 7, 16},
      {noBooks, 79, 7, 16},             // exactly as wide as the span fits
      {noBooks, 78, 10, 15},            // the last letter is cut, nothing marks it
      {"oooooooooooooooo", 90, 6, 16},  // 80 wide: (93 - 80) / 2 = 6.5 truncated
      {"@@@@@@@@@@@@", 100, -1, 12},    // 96 wide: -1.5 truncated toward zero
      {noBooks, 1, 0, 0},               // not even the first letter fits
      {"", 90, 0, 0},
  };
  for (const Case& c : cases) {
    display().fill(Colour::White);
    // Plain text at the listed x serves as the expected picture. When no character fits, the count
    // is 0 and the picture stays blank, so x does not matter.
    drawText(ctx(), c.x, 40, bytes(c.text), c.drawn);
    const sim::Display expected = display();

    display().fill(Colour::White);
    drawCentredText(ctx(), bytes(c.text), 40, c.maxWidth);
    EXPECT_EQ(display(), expected) << c.text << " in " << c.maxWidth;
  }
}

TEST_F(FontDrawingTest, CentringTruncatesTowardZeroNotDown) {
  const char* const wide = "@@@@@@@@@@@@";  // 96 pixels
  // (93 - 96) / 2 is -1.5: rounding down would start the text at -2, truncating starts it at -1.
  // This draws the -2 picture, which the centred text must not match.
  drawText(ctx(), -2, 40, bytes(wide), 12);
  const sim::Display flooredPlacement = display();

  display().fill(Colour::White);
  drawCentredText(ctx(), bytes(wide), 40, 100);
  EXPECT_NE(display(), flooredPlacement);
}

TEST_F(FontDrawingTest, WhiteTextOnADarkGreyBarLeavesTheBarBetweenTheStrokes) {
  const char* const title = "\xD1\xEE\xF5\xF0\xE0\xED\xE5\xED\xE8\xE5";  // Сохранение
  // Black text on the blank display serves as a mask of the strokes for the white text drawn later
  // at the same place.
  drawText(ctx(), 10, 18, bytes(title), 10);
  const sim::Display ink = display();

  display().fill(Colour::White);
  fillRect(ctx(), 7, 18, 80, 15, Colour::DarkGrey);
  setTextColour(Colour::White);
  drawText(ctx(), 10, 18, bytes(title), 10);

  std::int32_t strokes = 0;
  // These bounds are exactly the bar's: w = 80 from column 7 reaches column 87, and h = 15 from
  // row 18 ends at row 32.
  for (std::int32_t y = 18; y < 33; ++y) {
    for (std::int32_t x = 7; x <= 87; ++x) {
      const bool isInk = ink.at(x, y) == Colour::Black;
      if (isInk) ++strokes;
      ASSERT_EQ(display().at(x, y), isInk ? Colour::White : Colour::DarkGrey)
          << "at (" << x << ", " << y << ")";
    }
  }
  // With an empty mask the loop would pass on a bare bar.
  EXPECT_GT(strokes, 0);
}

TEST_F(FontDrawingTest, DrawingTheSameTextTwiceChangesNothing) {
  const char* const line = "\xC2\xE2\xE5\xE4\xE8\xF2\xE5 \xED\xEE\xEC\xE5\xF0";  // Введите номер
  fillRect(ctx(), 7, 18, 80, 15, Colour::DarkGrey);
  setTextColour(Colour::White);
  drawText(ctx(), 10, 18, bytes(line), 13);
  setTextColour(Colour::Black);
  drawText(ctx(), 10, 36, bytes(line), 13);
  const sim::Display once = display();

  // The second pass goes straight over the first, without repainting the bar, so drawing that
  // flipped pixels instead of setting them would erase the text.
  setTextColour(Colour::White);
  drawText(ctx(), 10, 18, bytes(line), 13);
  setTextColour(Colour::Black);
  drawText(ctx(), 10, 36, bytes(line), 13);
  EXPECT_EQ(display(), once);
  EXPECT_NE(display(), sim::Display{});
}

}  // namespace
}  // namespace vexo
