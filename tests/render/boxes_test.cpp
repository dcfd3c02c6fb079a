/*
 * Draws frames and filled rectangles through the simulated firmware's graphics context and
 * compares the display, pixel by pixel or as a whole, with what the box's numbers predict. The two
 * calls measure differently: a frame covers w + 1 columns and h + 1 rows, a fill w + 1 columns but
 * only h rows. Boxes stay on the display until it is filled again, so the looping tests repaint it
 * before each case.
 */
#include "render/boxes.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "sim/firmware/firmware.h"
#include "tests/support/temp_folder.h"

namespace vexo {
namespace {

bool within(std::int32_t value, std::int32_t low, std::int32_t high) {
  return value >= low && value <= high;
}

class BoxesTest : public ::testing::Test {
 protected:
  HostWord ctx() const { return device.graphicsContext(); }
  sim::Display& display() { return device.display(); }

  // Declared before the device, which is built from its path and destroyed before it.
  test::TempFolder folder;
  sim::Firmware device{folder.path()};
};

struct FrameCase {
  std::int32_t x, y, w, h;
};

TEST_F(BoxesTest, FrameIsAnOutlineWithAShadowOffsetRightAndDown) {
  const FrameCase cases[] = {
      {0, 0, 94, 90},   // library border
      {7, 18, 81, 60},  // prompt outline
      {30, 40, 0, 0},   // a single pixel and its shadow
      {5, 60, 12, 0},  {50, 3, 0, 9},
  };
  for (const FrameCase& c : cases) {
    display().fill(Colour::White);
    drawFrame(ctx(), c.x, c.y, c.w, c.h);
    std::int32_t outline = 0;
    for (std::int32_t y = 0; y < sim::kDisplayHeight; ++y) {
      for (std::int32_t x = 0; x < sim::kDisplayWidth; ++x) {
        // Both ends of each range count: {7, 18, 81, 60} has its edges at columns 7 and 88 and
        // rows 18 and 78.
        const bool onOutline = (within(x, c.x, c.x + c.w) && (y == c.y || y == c.y + c.h)) ||
                               (within(y, c.y, c.y + c.h) && (x == c.x || x == c.x + c.w));
        // The shadow lies just outside the outline and starts one pixel in: for {7, 18, 81, 60} it
        // is column 89 over rows 19 to 79 and row 79 over columns 8 to 89.
        const bool onShadow = (x == c.x + c.w + 1 && within(y, c.y + 1, c.y + c.h + 1)) ||
                              (y == c.y + c.h + 1 && within(x, c.x + 1, c.x + c.w + 1));
        const Colour expected = onOutline  ? Colour::DarkGrey
                                : onShadow ? Colour::LightGrey
                                           : Colour::White;
        if (onOutline) ++outline;
        ASSERT_EQ(display().at(x, y), expected) << "frame (" << c.x << ", " << c.y << ", " << c.w
                                                << ", " << c.h << ") at (" << x << ", " << y << ")";
      }
    }
    // Fails for a frame that lies wholly off the display, where the pixel loop would have no
    // outline to check.
    EXPECT_GT(outline, 0);
  }
  EXPECT_EQ(device.diagonalLineCalls(), 0u);
}

TEST_F(BoxesTest, FrameOfZeroSizeSetsOnePixelAndItsShadow) {
  drawFrame(ctx(), 30, 40, 0, 0);
  sim::Display expected;
  expected.setPixel(30, 40, Colour::DarkGrey);
  expected.setPixel(31, 41, Colour::LightGrey);
  EXPECT_EQ(display(), expected);
}

TEST_F(BoxesTest, FilledRectangleIsOnePixelWiderThanWAndExactlyHRowsHigh) {
  struct Case {
    std::int32_t x, y, w, h;
    Colour colour;
    std::int32_t pixels;  // expected count
  };
  // The counts are written out apart from the pixel rule below: {1, 1, 92, 15} spans columns 1 to
  // 93 and rows 1 to 15, so 93 * 15.
  const Case cases[] = {
      {1, 1, 92, 15, Colour::DarkGrey, 93 * 15},   // library title bar
      {7, 18, 80, 60, Colour::White, 81 * 60},     // prompt background
      {7, 18, 80, 15, Colour::DarkGrey, 81 * 15},  // prompt title bar
      {20, 30, 0, 12, Colour::LightGrey, 12},      // a one-pixel column
      {20, 30, 40, 0, Colour::Black, 0},           // no rows at all
      {20, 30, 40, -3, Colour::Black, 0},
  };
  for (const Case& c : cases) {
    // A background the fill colour stands out from.
    const Colour background = c.colour == Colour::White ? Colour::Black : Colour::White;
    display().fill(background);
    fillRect(ctx(), c.x, c.y, c.w, c.h, c.colour);
    std::int32_t painted = 0;
    for (std::int32_t y = 0; y < sim::kDisplayHeight; ++y) {
      for (std::int32_t x = 0; x < sim::kDisplayWidth; ++x) {
        // With h of 0 or less the row range is empty, for example 30 to 26 for h = -3, so the
        // whole display must keep its background.
        const bool inside = within(x, c.x, c.x + c.w) && within(y, c.y, c.y + c.h - 1);
        if (inside) ++painted;
        ASSERT_EQ(display().at(x, y), inside ? c.colour : background)
            << "rectangle (" << c.x << ", " << c.y << ", " << c.w << ", " << c.h << ") at (" << x
            << ", " << y << ")";
      }
    }
    EXPECT_EQ(painted, c.pixels);
  }
}

TEST_F(BoxesTest, FrameFilledInsideLeavesTheOutlineAndPaintsExactlyTheInterior) {
  display().fill(Colour::Black);
  drawFrame(ctx(), 7, 18, 81, 60);
  const sim::Display frameOnly = display();
  // To fill a frame's inside, take 2 off its w and 1 off its h: 81 and 60 become 79 and 59, which
  // paints columns 8 to 87 and rows 19 to 77, right up to the outline.
  fillRect(ctx(), 8, 19, 79, 59, Colour::White);
  for (std::int32_t y = 0; y < sim::kDisplayHeight; ++y) {
    for (std::int32_t x = 0; x < sim::kDisplayWidth; ++x) {
      const bool interior = within(x, 8, 87) && within(y, 19, 77);
      ASSERT_EQ(display().at(x, y), interior ? Colour::White : frameOnly.at(x, y))
          << "at (" << x << ", " << y << ")";
    }
  }
}

}  // namespace
}  // namespace vexo
