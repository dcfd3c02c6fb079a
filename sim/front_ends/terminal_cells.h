// The display drawn as terminal character cells, each showing a few pixels in two colours: half
// blocks (1x2 pixels), quadrant blocks (2x2) or braille patterns (2x4), so that a terminal too
// small for half blocks still shows the whole display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/front_ends/png.h"

namespace vexo::sim {

enum class CellKind { Half, Quadrant, Braille };

// "half", "quadrant" or "braille".
std::optional<CellKind> cellKindNamed(std::string_view name);

struct CellDrawing {
  CellKind kind = CellKind::Half;
  int scale = 1;
  int columns = 0;
  int rows = 0;
};

CellDrawing cellDrawingOf(CellKind kind, int scale);
// The largest drawing of at most `maxScale` (of `forced` cells only, when given) that leaves
// `spareRows` rows of a terminal of this size free; on a tie the finer cells win.
std::optional<CellDrawing> chooseCellDrawing(int columns, int rows, int spareRows, int maxScale,
                                             std::optional<CellKind> forced);

struct Cell {
  std::string glyph;  // UTF-8; its pixels that are set show `foreground`, the rest `background`
  std::uint8_t foreground = 0;
  std::uint8_t background = 0;
};

// The image in cells of the drawing's kind, row by row; the image is the display at the
// drawing's scale.
std::vector<Cell> cellsOf(const Image& image, CellKind kind);

}  // namespace vexo::sim
