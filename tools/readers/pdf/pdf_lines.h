// A PDF page's text as the text layer gives it: words with their boxes, in reading order, made
// into lines. Coordinates are the page's, in points, y growing downwards.
#pragma once

#include <string>
#include <vector>

namespace vexo::tools {

struct PdfWord {
  std::u32string text;
  double left = 0, top = 0, right = 0, bottom = 0;
  double fontSize = 0;      // 0 when unknown
  bool spaceAfter = false;  // the layer puts a space between it and the next word
};

struct PdfLine {
  std::u32string text;  // its words, a space between two that stand apart
  double left = 0, top = 0, right = 0, bottom = 0;
  double fontSize = 0;  // of most of its characters
};

struct PdfPage {
  double width = 0, height = 0;
  std::vector<PdfLine> lines;  // in reading order
};

// The words made lines: a word starts a new line when it stands beside no part of the line's
// height, or left of where the line has got to (the next line, or the next column).
std::vector<PdfLine> linesOf(const std::vector<PdfWord>& words);

}  // namespace vexo::tools
