// Plain text as paragraphs. A hard-wrapped text (each paragraph broken into lines of about the
// same width, as mail and old e-texts are) has its lines joined again, so that the device's own
// line breaking fills its narrow screen; any other text keeps its lines as they are.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/device_text/device_text.h"
#include "tools/readers/plain_text/chapter_headings.h"

namespace vexo::tools {

enum class ReflowMode { Auto, On, Off };
// "auto", "on", "off".
std::optional<ReflowMode> reflowModeNamed(std::string_view name);

// Splits text handed over in pieces into lines at LF, CR LF, CR, form feed, U+0085, U+2028 and
// U+2029. Lines of any length pass through in pieces: only a CR waiting for its LF is held.
class LineSplitter {
 public:
  using PieceHandler = std::function<void(std::u32string_view piece)>;
  using LineEndHandler = std::function<void()>;
  LineSplitter(PieceHandler onPiece, LineEndHandler onLineEnd);

  void feed(std::u32string_view characters);
  // Ends the last line, if the text did not end with a line end.
  void finish();

 private:
  PieceHandler onPiece_;
  LineEndHandler onLineEnd_;
  bool afterCr_ = false;
  bool lineOpen_ = false;  // characters of the current line have been handed out
};

// How a text's lines are laid out, from a sample of them.
struct LineLayout {
  bool hardWrapped = false;
  std::uint32_t width = 0;          // the width lines were wrapped at, in characters
  bool indentedParagraphs = false;  // a paragraph's first line is indented, its others not
  std::uint64_t lines = 0;          // non-empty lines in the sample
};

// Measures whole lines of a sample.
class LineLayoutSurvey {
 public:
  void line(std::u32string_view text);
  LineLayout result() const;

 private:
  struct Measure {
    std::uint32_t length;     // columns up to the last non-space character, tabs to multiples of 8
    std::uint32_t firstWord;  // columns of the first word
    bool indented;
    bool afterEmptyLine;
  };
  std::vector<Measure> measures_;
  bool afterEmptyLine_ = true;
};

// Writes lines handed over in pieces to a device text writer: as paragraphs of their own, or,
// when reflowing, joined into the paragraphs they were wrapped from. Lines kept of a text
// narrower than hard wrapping is recognised at are verse: they are not paragraphs. A paragraph ends
// at an empty line; when paragraphs are indented, at an indented line, otherwise after a line that
// left room for the next line's first word. Two or more empty lines set a part apart by an empty
// line. Paragraphs that are chapter headings are marked in the writer as chapters' starts
// (tools/readers/plain_text/chapter_headings.h).
class LineShaper {
 public:
  LineShaper(DeviceTextWriter& writer, bool reflow, const LineLayout& layout);

  void piece(std::u32string_view characters);
  void lineEnd();
  // Hands on the last paragraph; the writer is left to finish.
  void finish() { out_.finish(); }

 private:
  void decideJoin();
  // Counts a character of the current line into its columns and its last characters.
  void measure(char32_t c);

  ChapterHeadingMarker out_;  // the writer, through the marker of headings
  bool reflow_;
  LineLayout layout_;
  // The current line.
  std::uint32_t column_ = 0;
  std::uint32_t length_ = 0;
  std::uint32_t indent_ = 0;
  bool sawText_ = false;
  bool joinDecided_ = false;
  std::u32string firstWord_;  // held until the join is decided
  char32_t previous_ = 0;     // the character before the one being read
  char32_t last_ = 0;         // the line's last non-space character, and the one before it
  char32_t beforeLast_ = 0;
  // The lines before it.
  bool havePrevious_ = false;
  std::uint32_t previousLength_ = 0;
  bool previousEndsInHyphen_ = false;
  int emptyLines_ = 0;
};

}  // namespace vexo::tools
