#include "tools/readers/pdf/pdf_paragraphs.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

namespace vexo::tools {
namespace {

// A line set this much larger than the text is a heading.
constexpr double kHeadingShare = 1.2;
// An indent of this share of the font size begins a paragraph.
constexpr double kIndentShare = 0.6;
// Lines further apart than this share of the page's usual spacing are in different paragraphs.
constexpr double kGapShare = 1.35;
// A line that ends this share of its column's width short of its right edge ends a paragraph, if
// a sentence ends with it.
constexpr double kShortShare = 0.15;
// Column edges stand at least this many font sizes apart; nearer edges are indents.
constexpr double kColumnSpacing = 4;
// The book's compounds kept in mind: enough for any book, bounded for any file.
constexpr std::size_t kCompoundLimit = 20000;

bool isLetter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)) != 0; }

bool isHyphen(char32_t c) { return c == U'-' || c == U'\u00AD' || c == U'\u2010'; }

bool endsSentence(const std::u32string& text) {
  constexpr std::u32string_view kEnds = U".!?…:;\"»”)";
  return !text.empty() && kEnds.find(text.back()) != std::u32string_view::npos;
}

std::u32string lowered(std::u32string_view word) {
  std::u32string lower;
  for (const char32_t c : word)
    lower += c == U'\u2010' ? U'-' : static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
  return lower;
}

// Letters and inner hyphens: a word of a line, its punctuation left out.
std::u32string_view wordAt(std::u32string_view text, std::size_t start) {
  std::size_t end = start;
  while (end < text.size() &&
         (isLetter(text[end]) ||
          (isHyphen(text[end]) && end + 1 < text.size() && isLetter(text[end + 1]))))
    ++end;
  return text.substr(start, end - start);
}

// The letters a paragraph's text ends with, before `end`.
std::u32string_view lastWord(std::u32string_view text, std::size_t end) {
  std::size_t start = end;
  while (start > 0 && (isLetter(text[start - 1]) || isHyphen(text[start - 1]))) --start;
  return text.substr(start, end - start);
}

// Russian particles written with a hyphen, which a line's end does not take from their word.
bool isRussianParticle(std::u32string_view before, std::u32string_view after) {
  constexpr std::array<std::u32string_view, 5> kAfter = {U"то", U"либо", U"нибудь", U"ка", U"таки"};
  constexpr std::array<std::u32string_view, 2> kBefore = {U"кое", U"кой"};
  const std::u32string first = lowered(before), second = lowered(after);
  return std::find(kAfter.begin(), kAfter.end(), second) != kAfter.end() ||
         std::find(kBefore.begin(), kBefore.end(), first) != kBefore.end();
}

// The left edges of a page's columns: where several lines begin, nearer ones being indents.
std::vector<double> columnEdges(const PdfPage& page, double textSize) {
  std::map<long, std::size_t> starts;
  for (const PdfLine& line : page.lines) ++starts[std::lround(line.left)];
  std::vector<double> edges;
  for (const auto& [start, count] : starts) {
    const double left = static_cast<double>(start);
    if (count < 2) continue;
    if (edges.empty() || left - edges.back() > kColumnSpacing * textSize) edges.push_back(left);
  }
  return edges;
}

double edgeOf(const std::vector<double>& edges, double left) {
  double edge = left;
  for (const double candidate : edges) {
    if (candidate <= left + 1.5) edge = candidate;
  }
  return edge;
}

}  // namespace

void PdfParagraphs::noteCompounds(const PdfPage& page) {
  for (const PdfLine& line : page.lines) {
    const std::u32string_view text = line.text;
    for (std::size_t i = 0; i < text.size();) {
      if (!isLetter(text[i])) {
        ++i;
        continue;
      }
      const std::u32string_view word = wordAt(text, i);
      const bool lineEnd = i + word.size() + 1 >= text.size();
      if (!lineEnd && word.find_first_of(U"-\u2010") != std::u32string_view::npos &&
          compounds_.size() < kCompoundLimit)
        compounds_.insert(lowered(word));
      i += word.size();
    }
  }
}

bool PdfParagraphs::isHeading(const PdfLine& line) const {
  return textSize_ > 0 && line.fontSize >= textSize_ * kHeadingShare;
}

void PdfParagraphs::addPage(const PdfPage& page) {
  for (const PdfLine& line : page.lines) sizes_[line.fontSize] += line.text.size();
  std::size_t most = 0;
  for (const auto& [size, characters] : sizes_) {
    if (characters > most) {
      textSize_ = size;
      most = characters;
    }
  }
  const std::vector<double> edges = columnEdges(page, textSize_);
  std::map<double, double> rightEdges;  // of each column
  for (const PdfLine& line : page.lines) {
    double& right = rightEdges[edgeOf(edges, line.left)];
    right = std::max(right, line.right);
  }
  // The usual spacing of the text's lines on this page, from one line's top to the next's.
  std::vector<double> spacings;
  for (std::size_t i = 1; i < page.lines.size(); ++i) {
    const PdfLine &above = page.lines[i - 1], &line = page.lines[i];
    const double spacing = line.top - above.top;
    if (spacing > 0 && spacing < 3 * line.fontSize && line.fontSize == above.fontSize &&
        edgeOf(edges, line.left) == edgeOf(edges, above.left))
      spacings.push_back(spacing);
  }
  std::sort(spacings.begin(), spacings.end());
  for (const PdfLine& line : page.lines) {
    const double size = line.fontSize > 0 ? line.fontSize : textSize_;
    const double margin = edgeOf(edges, line.left);
    const bool heading = isHeading(line);
    bool starts = !havePrevious_ || heading != previous_.heading;
    const bool sameColumn = havePrevious_ && previous_.margin == margin &&
                            line.top > previous_.line.top &&
                            line.top < previous_.line.bottom + 3 * size;
    if (!starts && heading) {
      starts = !sameColumn || std::abs(line.fontSize - previous_.line.fontSize) > 0.1 * size;
    } else if (!starts) {
      const double usual = spacings.empty() ? 1.3 * size : spacings[spacings.size() / 2];
      starts = line.left - margin >= kIndentShare * size ||
               (sameColumn && line.top - previous_.line.top > kGapShare * usual) ||
               previous_.endedShort;
    }
    if (starts) writeParagraph();
    heading_ = heading;
    append(line);
    const double right = rightEdges[margin];
    previous_ = {line, margin,
                 endsSentence(line.text) && line.right < right - kShortShare * (right - margin),
                 heading};
    havePrevious_ = true;
  }
}

void PdfParagraphs::append(const PdfLine& line) {
  if (paragraph_.empty()) {
    paragraph_ = line.text;
    return;
  }
  const std::size_t end = paragraph_.size() - 1;
  const char32_t first = line.text.front();
  if (!isHyphen(paragraph_[end]) || end == 0 || !isLetter(paragraph_[end - 1]) ||
      !isLetter(first)) {
    paragraph_ += U' ';
    paragraph_ += line.text;
    return;
  }
  const std::u32string_view before = lastWord(paragraph_, end);
  const std::u32string_view after = wordAt(line.text, 0);
  const bool soft = paragraph_[end] == U'\u00AD';
  const bool compound =
      !soft &&
      (u_isupper(static_cast<UChar32>(first)) || isRussianParticle(before, after) ||
       compounds_.contains(lowered(std::u32string(before) + U"-" + std::u32string(after))));
  if (!compound) paragraph_.pop_back();
  paragraph_ += line.text;
}

void PdfParagraphs::writeParagraph() {
  if (paragraph_.empty()) return;
  if (heading_) {
    writer_.emptyLine();
    writer_.beginChapter();
    writer_.text(paragraph_);
    writer_.emptyLine();
  } else {
    writer_.text(paragraph_);
    writer_.endParagraph();
  }
  paragraph_.clear();
}

void PdfParagraphs::finish() { writeParagraph(); }

}  // namespace vexo::tools
