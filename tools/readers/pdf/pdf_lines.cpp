#include "tools/readers/pdf/pdf_lines.h"

#include <algorithm>
#include <map>

namespace vexo::tools {
namespace {

// A gap between two words wider than this share of the font size is a space the layer missed.
constexpr double kSpaceShare = 0.2;

bool continuesLine(const PdfLine& line, const PdfWord& word) {
  const double middle = (word.top + word.bottom) / 2;
  const double size = std::max(word.fontSize, line.fontSize);
  return middle >= line.top && middle <= line.bottom && word.left >= line.right - size;
}

// The size that most of a line's characters are set in.
double dominantSize(const std::map<double, std::size_t>& characters) {
  double size = 0;
  std::size_t most = 0;
  for (const auto& [candidate, count] : characters) {
    if (count > most) {
      size = candidate;
      most = count;
    }
  }
  return size;
}

}  // namespace

std::vector<PdfLine> linesOf(const std::vector<PdfWord>& words) {
  std::vector<PdfLine> lines;
  std::map<double, std::size_t> sizes;
  bool spaceBefore = false;
  double previousRight = 0;
  const auto finishLine = [&]() {
    if (lines.empty()) return;
    lines.back().fontSize = dominantSize(sizes);
    sizes.clear();
  };
  for (const PdfWord& word : words) {
    if (word.text.empty()) continue;
    if (lines.empty() || !continuesLine(lines.back(), word)) {
      finishLine();
      lines.push_back({word.text, word.left, word.top, word.right, word.bottom, word.fontSize});
    } else {
      PdfLine& line = lines.back();
      if (spaceBefore || word.left - previousRight > kSpaceShare * word.fontSize) line.text += U' ';
      line.text += word.text;
      line.left = std::min(line.left, word.left);
      line.right = std::max(line.right, word.right);
      line.top = std::min(line.top, word.top);
      line.bottom = std::max(line.bottom, word.bottom);
    }
    sizes[word.fontSize] += word.text.size();
    spaceBefore = word.spaceAfter;
    previousRight = word.right;
  }
  finishLine();
  return lines;
}

}  // namespace vexo::tools
