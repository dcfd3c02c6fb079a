// The reader's display in terminals of the sizes people have, through the real program on a
// pseudo-terminal: what the terminal shows, cell by cell, against the display's own pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "sim/front_ends/png.h"
#include "tests/support/command_run.h"
#include "tests/support/library_builder.h"
#include "tests/support/terminal_screen.h"
#include "tests/support/terminal_session.h"

namespace vexo::test {
namespace {

// The line under the display ends so, in every width.
constexpr char kHelpEnd[] = "q: quit";

struct CellShape {
  const char* name;
  int width;
  int height;
};
constexpr CellShape kHalf{"half", 1, 2};
constexpr CellShape kQuadrant{"quadrant", 2, 2};
constexpr CellShape kBraille{"braille", 2, 4};

// Which of a cell's pixels, row by row, show its foreground: the Unicode block elements and
// braille patterns as a terminal draws them.
std::vector<bool> foregroundPixels(char32_t glyph, const CellShape& shape) {
  const int count = shape.width * shape.height;
  unsigned bits = 0;
  if (shape.height == 2 && glyph != U' ') {
    // Upper left, upper right, lower left, lower right; a half block's pixel is a whole row.
    static const std::u32string kQuadrants =
        U" \u2598\u259D\u2580\u2596\u258C\u259E\u259B\u2597\u259A\u2590\u259C\u2584\u2599\u259F"
        U"\u2588";
    const std::size_t at = kQuadrants.find(glyph);
    if (at == std::u32string::npos) return {};
    bits = static_cast<unsigned>(at);
    if (shape.width == 1) {
      if ((bits & 5) != (bits & 10) >> 1) return {};  // half a row is no half block's
      bits = (bits & 1) | (bits & 4) >> 1;
    }
  } else if (glyph >= 0x2800 && glyph <= 0x28FF) {
    // Dots 1 2 3 7 down the left, 4 5 6 8 down the right.
    static constexpr unsigned kPixelOfDot[8] = {0, 2, 4, 1, 3, 5, 6, 7};
    for (unsigned dot = 0; dot < 8; ++dot)
      if ((glyph - 0x2800) & (1U << dot)) bits |= 1U << kPixelOfDot[dot];
  } else if (glyph != U' ') {
    return {};
  }
  std::vector<bool> pixels;
  for (int pixel = 0; pixel < count; ++pixel) pixels.push_back((bits >> pixel) & 1);
  return pixels;
}

struct Drawing {
  int left = -1;
  int top = -1;
  int columns = 0;
  int rows = 0;
};

// The cells that hold colours: the display; the line under it is in the terminal's own.
Drawing drawingOn(const TerminalScreen& screen, int columns, int rows) {
  int right = -1;
  int bottom = -1;
  Drawing drawing;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      if (screen.at(column, row).background < 0) continue;
      if (drawing.top < 0) drawing.top = row;
      drawing.left = drawing.left < 0 ? column : std::min(drawing.left, column);
      right = std::max(right, column);
      bottom = row;
    }
  }
  drawing.columns = right - drawing.left + 1;
  drawing.rows = bottom - drawing.top + 1;
  return drawing;
}

// Every pixel a cell shows is the display's, except in a cell of more than two greys, which
// shows each pixel in one of the cell's own greys.
void expectShowsTheDisplay(const TerminalScreen& screen, const Drawing& drawing,
                           const CellShape& shape, const sim::Image& display, int scale) {
  int cellsOfMoreGreys = 0;
  for (int row = 0; row < drawing.rows; ++row) {
    for (int column = 0; column < drawing.columns; ++column) {
      const ScreenCell& cell = screen.at(drawing.left + column, drawing.top + row);
      const std::vector<bool> foreground = foregroundPixels(cell.glyph, shape);
      ASSERT_FALSE(foreground.empty())
          << "cell " << column << "," << row << " holds U+" << std::hex << int(cell.glyph);
      std::vector<int> truth;
      for (int dy = 0; dy < shape.height; ++dy) {
        for (int dx = 0; dx < shape.width; ++dx) {
          const int x = std::min((column * shape.width + dx) / scale, display.width - 1);
          const int y = std::min((row * shape.height + dy) / scale, display.height - 1);
          truth.push_back(display.grey[static_cast<std::size_t>(y * display.width + x)]);
        }
      }
      const std::set<int> greys(truth.begin(), truth.end());
      cellsOfMoreGreys += greys.size() > 2;
      for (std::size_t pixel = 0; pixel < truth.size(); ++pixel) {
        const int shown = foreground[pixel] ? cell.foreground : cell.background;
        if (greys.size() > 2) {
          EXPECT_TRUE(greys.count(shown)) << "cell " << column << "," << row;
        } else {
          ASSERT_EQ(shown, truth[pixel]) << "cell " << column << "," << row << " pixel " << pixel;
        }
      }
    }
  }
  // Only along the edges of the library screen's frame and bars do more greys meet.
  EXPECT_LE(cellsOfMoreGreys, drawing.columns + drawing.rows);
}

class TerminalDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeContainer(library.path(), 0x1209,
                   {{"one", "Book one", "", "", "", numberedLines(30)},
                    {"two", "Book two", "", "", "", numberedLines(30)}});
  }
  std::string readCommand(const std::string& options = "") const {
    return quoted(VEXO_CLI_PATH) + " read --library " + quoted(library.path()) + options;
  }
  sim::Image firstScreen() const {
    const CommandRun run = runVexobook("read --library " + quoted(library.path()) +
                                           " --screenshot " + quoted(scratch / "first.png"),
                                       scratch.path());
    EXPECT_EQ(run.status, 0) << run.errors;
    return sim::readPng(scratch / "first.png");
  }
  TempFolder library;
  TempFolder scratch;
};

TEST_F(TerminalDrawingTest, TheLargestCellsThatFitShowEveryPixelOfTheDisplay) {
  const sim::Image display = firstScreen();
  const struct {
    int columns;
    int rows;
    std::string options;
    CellShape shape;
    int drawingColumns;
    int drawingRows;
    int scale;
  } cases[] = {
      {120, 60, "", kHalf, 96, 46, 1},
      {80, 50, "", kQuadrant, 48, 46, 1},
      {80, 24, "", kBraille, 48, 23, 1},
      {120, 60, " --cells braille", kBraille, 48, 23, 1},
      {120, 60, " --cells quadrant", kQuadrant, 48, 46, 1},
      {200, 100, " --scale 2", kHalf, 192, 92, 2},
      {120, 60, " --scale 2", kHalf, 96, 46, 1},
      {120, 60, " --scale 2 --cells braille", kBraille, 96, 46, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + c.options);
    TerminalSession session(readCommand(c.options) + "\n", c.columns, c.rows);
    ASSERT_TRUE(session.waitFor(kHelpEnd)) << session.output();
    TerminalScreen screen(c.columns, c.rows);
    screen.write(session.output());
    const Drawing drawing = drawingOn(screen, c.columns, c.rows);
    EXPECT_EQ(drawing.columns, c.drawingColumns);
    ASSERT_EQ(drawing.rows, c.drawingRows);
    EXPECT_EQ(drawing.left, (c.columns - c.drawingColumns) / 2);
    expectShowsTheDisplay(screen, drawing, c.shape, display, c.scale);
    // The line under the display fits the terminal's width.
    const int below = drawing.top + drawing.rows + (c.rows > drawing.rows + 1 ? 1 : 0);
    ASSERT_LT(below, c.rows);
    EXPECT_NE(screen.text(below).find(kHelpEnd), std::string::npos) << screen.text(below);
    session.type("q");
    EXPECT_EQ(session.finish(), 0);
  }
}

TEST_F(TerminalDrawingTest, ATerminalTooSmallSaysTheSizeNeededAndAResizeDrawsTheDisplay) {
  TerminalSession session(readCommand() + "\necho \"status=$?\"\n", 40, 20);
  ASSERT_TRUE(session.waitFor("Make the terminal at least 48x24 (it is 40x20)."))
      << session.output();
  const std::size_t small = session.output().size();
  session.resize(80, 24);
  ASSERT_TRUE(session.waitFor(kHelpEnd, 1, small)) << session.output().substr(small);
  TerminalScreen screen(80, 24);
  screen.write(session.output().substr(small));
  const Drawing drawing = drawingOn(screen, 80, 24);
  EXPECT_EQ(drawing.columns, 48);
  EXPECT_EQ(drawing.rows, 23);
  const std::size_t drawn = session.output().size();
  session.resize(40, 20);
  ASSERT_TRUE(session.waitFor("(it is 40x20).", 1, drawn)) << session.output().substr(drawn);
  session.type("q");
  EXPECT_TRUE(session.waitFor("status=0\r\n")) << session.output();
  EXPECT_EQ(session.finish(), 0);
}

TEST_F(TerminalDrawingTest, ForcedCellsThatDoNotFitSayTheSizeTheyNeed) {
  const struct {
    std::string options;
    std::string message;
  } cases[] = {
      {" --cells half", "Make the terminal at least 96x47 (it is 80x24)."},
      {" --cells quadrant", "Make the terminal at least 48x47 (it is 80x24)."},
      {" --cells braille --scale 2", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    TerminalSession session(readCommand(c.options) + "\n", 80, 24);
    // A larger scale than fits falls back to one that does.
    ASSERT_TRUE(session.waitFor(c.message.empty() ? kHelpEnd : c.message)) << session.output();
    session.type("q");
    EXPECT_EQ(session.finish(), 0);
  }
}

TEST_F(TerminalDrawingTest, AnUnknownKindOfCellsIsAUsageError) {
  const CommandRun run = runVexobook("read --cells sextant", scratch.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(
      run.errors.find("vexobook read: --cells takes half, quadrant or braille, not 'sextant'"),
      std::string::npos)
      << run.errors;
}

}  // namespace
}  // namespace vexo::test
