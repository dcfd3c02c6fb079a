/*
 * Checks, on pages built by hand from coordinates, how the words of a PDF page become readable
 * text: words are gathered into lines, running heads and page numbers are taken out, and the
 * remaining lines are joined into paragraphs. Each step is tested apart from the others, so a
 * failure points at one of them. paragraphsOf() and furnitureKept() feed a step page by page,
 * finish it and turn its output into plain strings to compare. The cases depart from a shared
 * column, text size and spacing to make an indent, a gap, a short line or a heading.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/utf8.h"
#include "tools/readers/pdf/page_furniture.h"
#include "tools/readers/pdf/pdf_lines.h"
#include "tools/readers/pdf/pdf_paragraphs.h"

namespace vexo {
namespace {

constexpr double kPageWidth = 300, kPageHeight = 420;
constexpr double kLeft = 30, kRight = 270;  // the text's column
// Tops are 12 apart and a line is 10 high, so 2 is left between ordinary lines. The gap and
// heading cases are measured against these two values.
constexpr double kSize = 10, kSpacing = 12;

// value() throws on text that is not valid UTF-8, so a badly encoded literal fails the test
// instead of passing as other text.
std::u32string u32(const std::string& utf8) { return common::decodeUtf8(utf8).value(); }

// A line of the column, `row` lines of spacing below the page's top margin.
tools::PdfLine line(const std::string& text, double row, double indent = 0, double right = kRight,
                    double size = kSize) {
  // Tops grow down the page: row 2 begins at 40 + 2 * 12 = 64 and ends at 74. A row may be a
  // fraction, so row 2.6 after row 1 puts 19.2 between the tops instead of 12.
  const double top = 40 + row * kSpacing;
  return {u32(text), kLeft + indent, top, right, top + size, size};
}

// Runs whole pages through the paragraph step and returns UTF-8 with '|' for each carriage return,
// so that "||" in an expected text is an empty line.
std::string paragraphsOf(const std::vector<std::vector<tools::PdfLine>>& pages) {
  std::string text;
  tools::DeviceTextWriter writer(
      [&text](std::span<const std::uint8_t> piece) { text.append(piece.begin(), piece.end()); },
      tools::ParagraphStyle::None);
  tools::PdfParagraphs paragraphs(writer);
  for (const auto& lines : pages) {
    const tools::PdfPage page{kPageWidth, kPageHeight, lines};
    // A page's compounds are noted before its lines are added, because joining "well-" and "known"
    // depends on having seen "well-known" written whole.
    paragraphs.noteCompounds(page);
    paragraphs.addPage(page);
  }
  // The paragraphs write into the writer, so they are finished first; the text is complete after
  // both calls.
  paragraphs.finish();
  writer.finish();
  std::string utf8 = common::utf8FromCp1251(text);
  for (char& c : utf8) {
    if (c == '\r') c = '|';
  }
  return utf8;
}

TEST(PdfParagraphs, JoinsWordsHyphenatedAtALinesEndUnlessCompounds) {
  // Each case breaks a text at a hyphen or dash. The hyphen goes when the halves make one word,
  // and stays without a space before a capital, in a known compound or beside a Russian particle.
  // After a number or a free-standing dash the lines are joined with a space, as in "1914- 1918".
  const struct {
    const char* name;
    std::vector<std::string> lines;
    const char* text;
  } cases[] = {
      {"a word broken in two", {"a long sen-", "tence ends."}, "a long sentence ends."},
      {"Russian", {"старый паро-", "мщик курил."}, "старый паромщик курил."},
      {"the next line begins with a capital",
       {"the Jean-", "Paul Sartre school."},
       "the Jean-Paul Sartre school."},
      {"written with its hyphen elsewhere",
       {"a well-known fact of well-", "known cities."},
       "a well-known fact of well-known cities."},
      {"a Russian particle after", {"сказал кто-", "то из них."}, "сказал кто-то из них."},
      {"a Russian particle before", {"сделал кое-", "как и ушел."}, "сделал кое-как и ушел."},
      {"a soft hyphen", {"a long sen\u00AD", "tence ends."}, "a long sentence ends."},
      {"a dash is no hyphen", {"he said -", "nothing."}, "he said - nothing."},
      {"a number after", {"in 1914-", "1918 wars."}, "in 1914- 1918 wars."},
  };
  for (const auto& c : cases) {
    std::vector<tools::PdfLine> lines;
    for (std::size_t i = 0; i < c.lines.size(); ++i)
      lines.push_back(line(c.lines[i], static_cast<double>(i)));
    // The braces make one page of the lines.
    EXPECT_EQ(paragraphsOf({lines}), c.text) << c.name;
  }
}

TEST(PdfParagraphs, BeginsParagraphsAtIndentsGapsAndShortLinesAndSetsHeadingsApart) {
  // Lines reach the column's right edge at 270 unless a case says otherwise, so each case shows
  // one sign of a new paragraph. A line ending at 120 ends its paragraph after a full stop but
  // runs on without one. Headings are 18 high against 10 for the text, and an empty line sets them
  // apart.
  const struct {
    const char* name;
    std::vector<std::vector<tools::PdfLine>> pages;
    const char* text;
  } cases[] = {
      {"a first-line indent",
       {{line("One runs on", 0), line("and on.", 1), line("Two starts", 2, 15), line("here.", 3)}},
       "One runs on and on.|Two starts here."},
      {"a gap",
       {{line("One runs on", 0), line("and on", 1), line("Two starts", 2.6), line("here", 3.6)}},
       "One runs on and on|Two starts here"},
      {"a short line after a sentence's end",
       {{line("One runs on", 0), line("and on.", 1, 0, 120), line("Two starts", 2),
         line("here.", 3)}},
       "One runs on and on.|Two starts here."},
      {"a short line without a sentence's end runs on",
       {{line("One runs on", 0), line("and on", 1, 0, 120), line("still", 2)}},
       "One runs on and on still"},
      {"a paragraph runs on over a page's end",
       {{line("One runs on", 0), line("and on", 1)}, {line("over the page.", 0)}},
       "One runs on and on over the page."},
      {"a heading set larger, over two lines",
       {{line("Chapter", 0, 0, 120, 18), line("One", 1.6, 0, 100, 18), line("Its text", 3),
         line("runs on.", 4), line("And on.", 5)}},
       "Chapter One||Its text runs on. And on."},
      {"a chapter's number set larger",
       {{line("The Title", 0)},
        {line("1", 0, 0, 40, 18), line("Its text", 2), line("runs on.", 3)}},
       "The Title||1||Its text runs on."},
  };
  for (const auto& c : cases) EXPECT_EQ(paragraphsOf(c.pages), c.text) << c.name;
}

// Gives one string for each page handed on, with a '/' after each line left on it, so a removed
// line and an emptied page can be told apart.
std::vector<std::string> furnitureKept(const std::vector<std::vector<tools::PdfLine>>& pages) {
  std::vector<std::string> kept;
  tools::PageFurniture furniture([&kept](tools::PdfPage page) {
    std::string texts;
    for (const tools::PdfLine& line : page.lines) texts += common::utf8Of(line.text) + "/";
    kept.push_back(texts);
  });
  for (const auto& lines : pages) furniture.add({kPageWidth, kPageHeight, lines});
  // Whether a head on the first page is a running one depends on pages added later, so the results
  // are read after finish().
  furniture.finish();
  return kept;
}

// A line at the page's top or bottom edge.
tools::PdfLine head(const std::string& text, double size = 8) {
  // The line stands at 12 on a page 420 high, well above the body line at 76. A larger size makes
  // it look like a heading.
  return {u32(text), 100, 12, 200, 12 + size, size};
}
tools::PdfLine foot(const std::string& text) { return {u32(text), 140, 400, 160, 408, 8}; }

TEST(PageFurniture, LeavesOutRunningHeadsFeetAndPageNumbers) {
  const tools::PdfLine body = line("The text itself.", 3);
  // An edge line is dropped when its like stands at the same edge of a nearby page, with numbers
  // allowed to differ: "page 9" matches "page 11" even with a page between them. Place and size
  // count too: "Said he." at 12 and again at 30 stays, and so does a heading of 16 over text of
  // 10.
  const struct {
    const char* name;
    std::vector<std::vector<tools::PdfLine>> pages;
    std::vector<std::string> kept;
  } cases[] = {
      {"a running head and a page number in the foot",
       {{head("The Ferry"), body, foot("1")}, {head("The Ferry"), body, foot("2")}},
       {"The text itself./", "The text itself./"}},
      {"a running head with its page number",
       {{head("The Ferry, page 9"), body}, {body}, {head("The Ferry, page 11"), body}},
       {"The text itself./", "The text itself./", "The text itself./"}},
      {"page numbers alone, in dashes or Roman",
       {{body, foot("- 7 -")}, {body, foot("xiv")}},
       {"The text itself./", "The text itself./"}},
      {"a capital Roman numeral is a chapter's number",
       {{head("IV"), body}},
       {"IV/The text itself./"}},
      {"an edge line on one page only",
       {{head("Chapter one"), body}, {body}},
       {"Chapter one/The text itself./", "The text itself./"}},
      {"the same line elsewhere on the page",
       {{head("Said he."), body}, {{u32("Said he."), 100, 30, 200, 38, 8}, body}},
       {"Said he./The text itself./", "Said he./The text itself./"}},
      {"a heading larger than the text, on two pages",
       {{head("Chapter 1", 16), body, body}, {head("Chapter 2", 16), body, body}},
       {"Chapter 1/The text itself./The text itself./",
        "Chapter 2/The text itself./The text itself./"}},
  };
  for (const auto& c : cases) EXPECT_EQ(furnitureKept(c.pages), c.kept) << c.name;
}

TEST(PageFurniture, AskOnlyNearbyPages) {
  std::vector<std::vector<tools::PdfLine>> pages;
  const tools::PdfLine body = line("Text.", 3);
  pages.push_back({head("Far apart"), body});
  // With kNearbyPages pages in between, the two equal heads are kNearbyPages + 1 pages apart, one
  // more than the range, so both must stay.
  for (std::size_t i = 0; i < tools::PageFurniture::kNearbyPages; ++i) pages.push_back({body});
  pages.push_back({head("Far apart"), body});
  const std::vector<std::string> kept = furnitureKept(pages);
  EXPECT_EQ(kept.front(), "Far apart/Text./");
  EXPECT_EQ(kept.back(), "Far apart/Text./");
}

TEST(PdfLines, MakesLinesOfWordsByTheirHeightAndPlace) {
  // A line's words, the next line, a column beside them, and a word as high but back at the left.
  const std::vector<tools::PdfWord> words = {
      {U"Two", 30, 40, 50, 50, 10, true},    {U"words", 53, 40, 80, 50, 10, false},
      {U",", 80, 40, 82, 50, 10, false},     {U"then", 90, 41, 110, 51, 10, false},
      {U"next", 30, 52, 50, 62, 10, false},  {U"column", 160, 40, 190, 50, 10, true},
      {U"on", 195, 40, 205, 50, 10, false},  {U"left", 30, 40, 50, 50, 10, false},
      {U"below", 30, 52, 60, 62, 10, false},
  };
  const std::vector<tools::PdfLine> lines = tools::linesOf(words);
  std::vector<std::u32string> texts;
  for (const tools::PdfLine& line : lines) texts.push_back(line.text);
  EXPECT_EQ(texts, (std::vector<std::u32string>{U"Two words, then", U"next", U"column on", U"left",
                                                U"below"}));
  // The line's right edge is that of its last word, "then".
  EXPECT_EQ(lines[0].right, 110);
}

}  // namespace
}  // namespace vexo
