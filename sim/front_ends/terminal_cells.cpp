/*
 * Chooses how large the display can be drawn in a terminal and turns an image into character
 * cells. cellDrawingOf and cellsOf both take the cell size from shapeOf and round up, so the
 * chosen columns and rows match the cells produced for an image of the same scale. cellsOf cuts
 * the image into blocks of pixels, and cellOf reduces each block to two greys and a glyph.
 */
#include "sim/front_ends/terminal_cells.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "sim/firmware/display.h"

namespace vexo::sim {
namespace {

struct CellShape {
  int width;
  int height;
};

CellShape shapeOf(CellKind kind) {
  switch (kind) {
    case CellKind::Half:
      return {1, 2};
    case CellKind::Quadrant:
      return {2, 2};
    case CellKind::Braille:
      return {2, 4};
  }
  return {1, 2};
}

// Handles code points from 0x80 to 0xFFFF, as two or three bytes: U+2580 becomes E2 96 80. A plain
// space does not come this way, because cellOf returns its blank cell as a literal.
std::string utf8Of(char32_t codePoint) {
  std::string text;
  if (codePoint < 0x800) {
    text += static_cast<char>(0xC0 | (codePoint >> 6));
  } else {
    text += static_cast<char>(0xE0 | (codePoint >> 12));
    text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
  }
  text += static_cast<char>(0x80 | (codePoint & 0x3F));
  return text;
}

// Bit i of a cell's pattern is its i-th pixel, row by row, set when it shows the foreground.
char32_t glyphOf(CellKind kind, unsigned pattern) {
  // Upper left, upper right, lower left, lower right.
  static constexpr std::array<char32_t, 16> kQuadrants = {
      U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B',
      U'\u2597', U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', U'\u2588'};
  // Braille dots by pixel, row by row: 1 4 / 2 5 / 3 6 / 7 8.
  static constexpr std::array<unsigned, 8> kBrailleDots = {0x01, 0x08, 0x02, 0x10,
                                                           0x04, 0x20, 0x40, 0x80};
  if (pattern == 0) return U' ';
  switch (kind) {
    case CellKind::Half:
      // Bit 0 is the upper pixel and bit 1 the lower, so what remains, 3, is the full block.
      return pattern == 1 ? U'\u2580' : pattern == 2 ? U'\u2584' : U'\u2588';
    case CellKind::Quadrant:
      return kQuadrants[pattern];
    case CellKind::Braille: {
      unsigned dots = 0;
      // Braille numbers its dots down the columns, while the pattern runs row by row, so each bit
      // is mapped. Pattern 0b11, the top two pixels, gives 0x01 | 0x08 and so U+2809.
      for (unsigned pixel = 0; pixel < 8; ++pixel)
        if (pattern & (1U << pixel)) dots |= kBrailleDots[pixel];
      return U'\u2800' + dots;
    }
  }
  return U' ';
}

int distance(std::uint8_t a, std::uint8_t b) { return std::abs(int{a} - int{b}); }

// The two greys of the cell's that show its pixels with the least error, each pixel taking the
// nearer; between pairs as good, the one of more contrast, so that text keeps its edges. The
// foreground is the grey of fewer pixels: in braille it is drawn as dots, smaller than a pixel.
Cell cellOf(const std::vector<std::uint8_t>& pixels, CellKind kind) {
  // Eight entries are enough for the largest cell, braille's 2x4 pixels, even if all of them
  // differ.
  std::array<std::uint8_t, 8> present{};
  std::size_t presentCount = 0;
  for (std::uint8_t grey : pixels) {
    bool known = false;
    for (std::size_t i = 0; i < presentCount; ++i) known = known || present[i] == grey;
    if (!known) present[presentCount++] = grey;
  }
  std::uint8_t first = present[0];
  std::uint8_t second = present[0];
  int bestError = -1;
  for (std::size_t i = 0; i < presentCount; ++i) {
    // Starting at i pairs a grey with itself too, which is the sole candidate when the cell has
    // one grey.
    for (std::size_t j = i; j < presentCount; ++j) {
      int error = 0;
      for (std::uint8_t grey : pixels)
        error += std::min(distance(grey, present[i]), distance(grey, present[j]));
      // For quadrant pixels 0, 85, 170, 170 the pairs 0/170 and 85/170 both have error 85; 0/170
      // wins with its contrast of 170 against 85.
      const bool better =
          bestError < 0 || error < bestError ||
          (error == bestError && distance(present[i], present[j]) > distance(first, second));
      if (!better) continue;
      bestError = error;
      first = present[i];
      second = present[j];
    }
  }
  unsigned firstPattern = 0;
  int firstCount = 0;
  for (std::size_t pixel = 0; pixel < pixels.size(); ++pixel) {
    // A pixel equally far from both greys goes to first. In the example above 85 joins 0, so
    // firstPattern is 0b0011.
    if (distance(pixels[pixel], first) > distance(pixels[pixel], second)) continue;
    firstPattern |= 1U << pixel;
    ++firstCount;
  }
  const unsigned all = (1U << pixels.size()) - 1;
  // On an even split the darker grey becomes the foreground, whichever was met first. The example
  // has two pixels on each side, so 0 is drawn as an upper half block on 170.
  const bool firstIsFewer = 2 * firstCount < static_cast<int>(pixels.size()) ||
                            (2 * firstCount == static_cast<int>(pixels.size()) && first < second);
  // Happens just when both greys are the same: otherwise the pixels of the second grey are nearer
  // to it and leave their bits clear.
  if (firstPattern == all) return {" ", first, first};
  if (firstIsFewer) return {utf8Of(glyphOf(kind, firstPattern)), first, second};
  return {utf8Of(glyphOf(kind, all & ~firstPattern)), second, first};
}

}  // namespace

std::optional<CellKind> cellKindNamed(std::string_view name) {
  if (name == "half") return CellKind::Half;
  if (name == "quadrant") return CellKind::Quadrant;
  if (name == "braille") return CellKind::Braille;
  return std::nullopt;
}

CellDrawing cellDrawingOf(CellKind kind, int scale) {
  const CellShape shape = shapeOf(kind);
  // Rounds up so that a partly filled cell at the right or bottom edge still counts: 5 pixels in
  // cells 2 wide take (5 + 1) / 2 = 3 columns.
  return {kind, scale, (kDisplayWidth * scale + shape.width - 1) / shape.width,
          (kDisplayHeight * scale + shape.height - 1) / shape.height};
}

std::optional<CellDrawing> chooseCellDrawing(int columns, int rows, int spareRows, int maxScale,
                                             std::optional<CellKind> forced) {
  std::optional<CellDrawing> best;
  for (int scale = 1; scale <= maxScale; ++scale) {
    for (CellKind kind : {CellKind::Half, CellKind::Quadrant, CellKind::Braille}) {
      if (forced && kind != *forced) continue;
      const CellDrawing drawing = cellDrawingOf(kind, scale);
      if (drawing.columns > columns || drawing.rows + spareRows > rows) continue;
      // Size is compared in cells, not in scale. The strict comparison keeps the earlier candidate
      // on a tie: half blocks at scale 1 stay ahead of braille at scale 2, which fills the same
      // columns and rows.
      if (!best || drawing.columns * drawing.rows > best->columns * best->rows) best = drawing;
    }
  }
  // Empty when even the smallest allowed drawing does not fit beside the spare rows.
  return best;
}

std::vector<Cell> cellsOf(const Image& image, CellKind kind) {
  const CellShape shape = shapeOf(kind);
  const int columns = (image.width + shape.width - 1) / shape.width;
  const int rows = (image.height + shape.height - 1) / shape.height;
  std::vector<Cell> cells;
  cells.reserve(static_cast<std::size_t>(columns * rows));
  std::vector<std::uint8_t> pixels;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      // One buffer serves all cells. It is refilled row by row, the order in which glyphOf reads
      // the pattern bits.
      pixels.clear();
      for (int dy = 0; dy < shape.height; ++dy) {
        for (int dx = 0; dx < shape.width; ++dx) {
          // Past the image's edge a cell repeats its last pixel, which shows nothing new.
          const int x = std::min(column * shape.width + dx, image.width - 1);
          const int y = std::min(row * shape.height + dy, image.height - 1);
          pixels.push_back(image.grey[static_cast<std::size_t>(y * image.width + x)]);
        }
      }
      cells.push_back(cellOf(pixels, kind));
    }
  }
  return cells;
}

}  // namespace vexo::sim
