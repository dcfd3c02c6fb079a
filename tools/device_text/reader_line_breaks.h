// Where the reader itself ends the display lines of a paragraph of device text: the applet's
// fillLine (src/text/page_window.cpp) measured with the same advance widths, for figures of
// what the line setter saves. A test holds its lines to the applet's own.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace vexo::tools {

// A display line: bytes [begin, end) of the paragraph (bytes without a glyph among them).
struct LineSpan {
  std::size_t begin;
  std::size_t end;
};

// The display lines of a paragraph that holds no CR; an empty paragraph is one empty line.
std::vector<LineSpan> readerLinesOf(std::string_view paragraph);

}  // namespace vexo::tools
