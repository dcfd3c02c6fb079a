/*
 * Turns decoded characters into lines, measures how lines are laid out, and writes them as
 * paragraphs. LineSplitter hands out pieces and line ends, LineLayoutSurvey judges whole sample
 * lines, and LineShaper uses that judgement to choose between a break and a join before each line.
 * Survey and shaper count columns with the same function, so their widths compare. The shaper's
 * output passes through the heading marker on its way to the writer.
 */
#include "tools/readers/plain_text/text_reflow.h"

#include <algorithm>

namespace vexo::tools {
namespace {

constexpr std::uint32_t kTabStop = 8;
// A first word longer than this is held no further: it decides like a long word would.
constexpr std::size_t kFirstWordHold = 64;
// Hard wrapping is recognised at these widths only: narrower lines are verse, wider ones are
// paragraphs of their own.
constexpr std::uint32_t kNarrowestWrap = 40;
constexpr std::uint32_t kWidestWrap = 160;
// With fewer lines or pairs than these the sample is too small to call a text hard-wrapped.
constexpr std::uint64_t kFewestLines = 10;
constexpr std::uint64_t kFewestPairs = 5;
// Of two lines in a row within a paragraph, the first is full when the second's first word
// would not have fitted after it; in a hard-wrapped text most are.
constexpr double kFullLineShare = 0.6;
// Not the longest line, so that a few overlong ones do not set the width. Of 10 lines the index is
// 0.95 * 9, cut to 8: the second longest.
constexpr double kWidthPercentile = 0.95;
constexpr std::uint32_t kDefaultWidth = 72;

bool isLineEnd(char32_t c) {
  return c == U'\n' || c == U'\r' || c == U'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// A rough test, for telling a word's hyphen from a dash: from 0xC0 up to 0x2000 everything but the
// multiplication and division signs counts.
bool isLetter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
         (c >= 0xC0 && c < 0x2000 && c != 0xD7 && c != 0xF7);
}

bool isHyphen(char32_t c) { return c == U'-' || c == 0x2010; }

// A tab moves to the next multiple of 8: from column 3 to 8, from 8 to 16.
std::uint32_t advanced(std::uint32_t column, char32_t c) {
  return c == U'\t' ? (column / kTabStop + 1) * kTabStop : column + 1;
}

}  // namespace

std::optional<ReflowMode> reflowModeNamed(std::string_view name) {
  if (name == "auto") return ReflowMode::Auto;
  if (name == "on") return ReflowMode::On;
  if (name == "off") return ReflowMode::Off;
  return std::nullopt;
}

LineSplitter::LineSplitter(PieceHandler onPiece, LineEndHandler onLineEnd)
    : onPiece_(std::move(onPiece)), onLineEnd_(std::move(onLineEnd)) {}

void LineSplitter::feed(std::u32string_view characters) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const char32_t c = characters[i];
    // The CR has already ended its line, so an LF right after it is dropped. The flag outlives the
    // call, so the pair may be split between two pieces.
    if (afterCr_) {
      afterCr_ = false;
      if (c == U'\n') {
        start = i + 1;
        continue;
      }
    }
    if (!isLineEnd(c)) continue;
    if (i > start) onPiece_(characters.substr(start, i - start));
    onLineEnd_();
    lineOpen_ = false;
    afterCr_ = c == U'\r';
    start = i + 1;
  }
  if (start < characters.size()) {
    onPiece_(characters.substr(start));
    lineOpen_ = true;
  }
}

void LineSplitter::finish() {
  // A text that ends with a line end has no open line, so no extra empty one is reported.
  if (lineOpen_) onLineEnd_();
  lineOpen_ = false;
  afterCr_ = false;
}

// Trailing spaces do not count: "  In the " has length 8, a first word of 2, and is indented. An
// empty line stores no measure and only sets the flag for the next line.
void LineLayoutSurvey::line(std::u32string_view text) {
  Measure measure{0, 0, false, afterEmptyLine_};
  std::uint32_t column = 0;
  bool sawText = false;
  bool inFirstWord = false;
  for (const char32_t c : text) {
    column = advanced(column, c);
    if (isSpaceCharacter(c)) {
      if (!sawText) measure.indented = true;
      inFirstWord = false;
      continue;
    }
    if (!sawText) inFirstWord = true;
    sawText = true;
    measure.length = column;
    if (inFirstWord) ++measure.firstWord;
  }
  afterEmptyLine_ = !sawText;
  if (sawText) measures_.push_back(measure);
}

LineLayout LineLayoutSurvey::result() const {
  LineLayout layout;
  layout.lines = measures_.size();
  if (measures_.empty()) {
    layout.width = kDefaultWidth;
    return layout;
  }
  std::vector<std::uint32_t> lengths;
  lengths.reserve(measures_.size());
  std::uint64_t indented = 0;
  for (const Measure& m : measures_) {
    lengths.push_back(m.length);
    if (m.indented) ++indented;
  }
  std::sort(lengths.begin(), lengths.end());
  layout.width =
      lengths[static_cast<std::size_t>(kWidthPercentile * static_cast<double>(lengths.size() - 1))];
  // When half the lines or more are indented, the indent is taken as a margin and marks no
  // paragraph.
  layout.indentedParagraphs = indented > 0 && indented * 2 < measures_.size();

  std::uint64_t pairs = 0;
  std::uint64_t full = 0;
  for (std::size_t i = 1; i < measures_.size(); ++i) {
    const Measure& next = measures_[i];
    // A line before a paragraph break may be short for that reason, so such pairs say nothing
    // about wrapping.
    if (next.afterEmptyLine || (layout.indentedParagraphs && next.indented)) continue;
    ++pairs;
    // At width 72, a line of 68 before a word of 5 is full (68 + 1 + 5 = 74); before a word of 3
    // it is not (72).
    if (measures_[i - 1].length + 1 + next.firstWord > layout.width) ++full;
  }
  layout.hardWrapped = layout.lines >= kFewestLines && pairs >= kFewestPairs &&
                       layout.width >= kNarrowestWrap && layout.width <= kWidestWrap &&
                       static_cast<double>(full) >= kFullLineShare * static_cast<double>(pairs);
  return layout;
}

LineShaper::LineShaper(DeviceTextWriter& writer, bool reflow, const LineLayout& layout)
    : out_(writer), reflow_(reflow), layout_(layout) {
  // A layout that was never surveyed has width 0, which decideJoin would otherwise take for verse.
  if (layout_.width == 0) layout_.width = kDefaultWidth;
}

// Until the join is decided, leading spaces are dropped and the first word is held; afterwards
// pieces pass straight through. Measuring goes on for the whole line, since lineEnd needs its
// length and last characters.
void LineShaper::piece(std::u32string_view characters) {
  std::size_t i = 0;
  std::size_t passFrom = 0;  // the rest of the line, from here, goes to the writer as it is
  if (!joinDecided_) {
    passFrom = characters.size();
    // The line's first word is held until it shows whether the line joins the one before.
    while (i < characters.size() && !joinDecided_) {
      const char32_t c = characters[i++];
      measure(c);
      if (isSpaceCharacter(c)) {
        if (!sawText_) {
          indent_ = column_;
        } else {
          decideJoin();
          // The space that ended the word was not held, so it is passed on with the rest.
          passFrom = i - 1;
        }
        continue;
      }
      firstWord_ += c;
      if (firstWord_.size() >= kFirstWordHold) {
        decideJoin();
        passFrom = i;
      }
    }
  }
  for (; i < characters.size(); ++i) measure(characters[i]);
  if (passFrom < characters.size()) out_.text(characters.substr(passFrom));
}

void LineShaper::measure(char32_t c) {
  const char32_t before = previous_;
  previous_ = c;
  column_ = advanced(column_, c);
  if (isSpaceCharacter(c)) return;
  sawText_ = true;
  length_ = column_;
  // The character directly before, even a space, so that "word -" does not look like a word broken
  // at a hyphen.
  beforeLast_ = before;
  last_ = c;
}

// Runs once per line that has text, before any of it is written, because the break or space
// belongs ahead of the held word. The text's first line has nothing before it and gets neither.
void LineShaper::decideJoin() {
  joinDecided_ = true;
  if (havePrevious_) {
    if (!reflow_) {
      if (emptyLines_ > 0) {
        out_.emptyLine();
      } else if (layout_.width < kNarrowestWrap) {
        out_.endLine();  // verse keeps its lines
      } else {
        out_.endParagraph();
      }
    } else if (emptyLines_ >= 2) {
      out_.emptyLine();
    } else if (emptyLines_ == 1 ||
               (layout_.indentedParagraphs
                    ? indent_ > 0
                    : previousLength_ + 1 + firstWord_.size() <= layout_.width)) {
      // At width 72, a line of 50 before a word of 7 had room for it (58), so the line was ended
      // on purpose.
      out_.endParagraph();
    } else if (!previousEndsInHyphen_) {
      // After a letter and a hyphen no space is added and the hyphen stays: "well-" and "known"
      // give "well-known".
      out_.text(U" ");
    }
  }
  out_.text(firstWord_);
  firstWord_.clear();
}

void LineShaper::lineEnd() {
  if (!sawText_) {
    ++emptyLines_;
  } else {
    // A line of one short word meets no space and is still undecided here.
    if (!joinDecided_) decideJoin();
    havePrevious_ = true;
    previousLength_ = length_;
    previousEndsInHyphen_ = isHyphen(last_) && isLetter(beforeLast_);
    emptyLines_ = 0;
  }
  column_ = 0;
  length_ = 0;
  indent_ = 0;
  sawText_ = false;
  joinDecided_ = false;
  last_ = 0;
  beforeLast_ = 0;
  previous_ = 0;
}

}  // namespace vexo::tools
