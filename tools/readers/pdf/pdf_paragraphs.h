// A PDF's lines made paragraphs and headings of device text, page after page. A line begins a
// paragraph when it is indented from its column's edge (a first-line indent, or centred), when a
// wider gap than the page's line spacing stands above it, or when the line before ended short of
// the column's right edge after a sentence's end; lines set larger than the text are headings,
// set apart and each a chapter's start. A word hyphenated at a line's end is joined again, its
// hyphen dropped, unless it is a compound: the next line begins with a capital, the book writes
// the word with its hyphen elsewhere (as a word within a line), or it is a Russian word with a
// hyphenated particle ("кто-то", "кое-как").
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>

#include "tools/device_text/device_text.h"
#include "tools/readers/pdf/pdf_lines.h"

namespace vexo::tools {

class PdfParagraphs {
 public:
  explicit PdfParagraphs(DeviceTextWriter& writer) : writer_(writer) {}

  // The words a page writes with hyphens within its lines, which stay compounds when they are
  // hyphenated at a line's end too. Given each page as soon as it is read, before its text.
  void noteCompounds(const PdfPage& page);
  // The text of a page, its running heads and feet left out already.
  void addPage(const PdfPage& page);
  // Writes the last paragraph; the writer is not finished.
  void finish();

 private:
  // What is known of the line before when the next one comes, on its page or the next.
  struct Previous {
    PdfLine line;
    double margin = 0;        // the left edge of its column
    bool endedShort = false;  // after a sentence's end, well short of the column's right edge
    bool heading = false;
  };

  bool isHeading(const PdfLine& line) const;
  void append(const PdfLine& line);
  void writeParagraph();

  DeviceTextWriter& writer_;
  std::map<double, std::size_t> sizes_;  // characters of the text read so far, by font size
  double textSize_ = 0;                  // the size most of them are set in
  std::set<std::u32string> compounds_;
  bool havePrevious_ = false;
  Previous previous_;
  std::u32string paragraph_;
  bool heading_ = false;
};

}  // namespace vexo::tools
