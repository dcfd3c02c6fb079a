/*
 * Checks how a long book is divided into parts and how the chapter starts that guide the division
 * are found. Headings are recognised in plain text by isChapterHeading and ChapterHeadingMarker,
 * while FB2 reports its sections; both leave byte offsets in the DeviceTextWriter's chapterStarts.
 * partCuts takes such offsets with a size limit and returns where each part after the first
 * begins. The last test covers the marks by which a part is known again, in its id and its fourth
 * information line.
 */
#include "tools/device_text/book_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/cp1251_literal.h"
#include "tests/support/temp_folder.h"
#include "tools/book_import.h"
#include "tools/library/book_parts.h"
#include "tools/readers/fb2/fb2_import.h"
#include "tools/readers/plain_text/chapter_headings.h"

namespace vexo {
namespace {

// Gives partCuts the text through a callback that reads a range, with chapters as sorted byte
// offsets. The reserve is room kept free in every part that another one follows.
std::vector<std::uint64_t> cutsOf(const std::string& text,
                                  const std::vector<std::uint64_t>& chapters, std::uint64_t limit,
                                  std::uint64_t reserve = 0) {
  return tools::partCuts(
      [&text](std::uint64_t offset, std::size_t length) {
        // std::string::substr throws when the offset lies past the end, so such a read returns
        // nothing instead, like a read past the end of a file.
        return offset >= text.size() ? std::string() : text.substr(offset, length);
      },
      text.size(), chapters, limit, reserve);
}

struct CutCase {
  const char* what;
  std::string text;
  std::vector<std::uint64_t> chapters;
  std::uint64_t limit;
  // Offsets at which the second and later parts begin; empty when the text stays whole.
  std::vector<std::uint64_t> cuts;
};

TEST(PartCuts, CutAtTheBestBoundaryBeforeTheLimit) {
  // Offsets:          0         10        20        30
  const std::string paragraphs = "aaaa bbbb\rcccc dddd\reeee ffff\rgggg";
  // Paragraphs at 0, 3, 6, ..., 21.
  const std::string shortParagraphs = "aa\rbb\rcc\rdd\ree\rff\rgg\rhh";
  const std::vector<CutCase> cases = {
      {"a text that fits stays whole", paragraphs, {}, 34, {}},
      {"the last paragraph start before the limit", paragraphs, {}, 25, {20}},
      {"a chapter in the second half beats a later paragraph", shortParagraphs, {12}, 20, {12}},
      {"a chapter in the first half is passed over for a paragraph",
       shortParagraphs,
       {6},
       20,
       {18}},
      {"and so is one just before the half", shortParagraphs, {9}, 20, {18}},
      {"a chapter start after an empty line", "aaaa\r\rbbbb\rcc\r\rdddd", {6, 15}, 16, {15}},
      {"not on an empty line: after it", "aaaa\r\rbbbb\r\rcccc", {}, 11, {6}},
      {"one long paragraph is cut after a sentence",
       "Aaa bb. Ccc dd! Eee \"ff.\" Ggg hh",
       {},
       29,
       {26}},
      {"a sentence after a question mark", "Aaa bb? Ccc dd ee ff gg", {}, 17, {8}},
      {"a sentence whose end is in brackets", "Aaa (bb.) Ccc dd ee ff", {}, 16, {10}},
      {"without a sentence end, after a space", "aaaa bbbb cccc dddd", {}, 12, {10}},
      {"without a space, at the limit", "abcdefghijklmnopqrst", {}, 8, {8, 16}},
  };
  // The order of preference is a chapter in the second half of the allowed range, a paragraph, a
  // sentence end, a space, then the bare limit. With a limit of 20 the half is 10: a chapter at 12
  // wins over the paragraph at 18, but one at 9 loses to it. The limit counts anew from each cut,
  // so 20 letters with a limit of 8 are cut at 8 and 16.
  for (const CutCase& c : cases) {
    EXPECT_EQ(cutsOf(c.text, c.chapters, c.limit), c.cuts) << c.what;
  }
}

TEST(PartCuts, EveryPartButTheLastKeepsRoomForItsContinuation) {
  std::string text;
  // Each paragraph is 30 to 32 bytes with its CR, far below the 260 bytes a part may take, so a
  // paragraph boundary is always in reach and no cut has to fall inside one.
  for (int k = 0; k < 200; ++k) text += "Paragraph number " + std::to_string(k) + " ends here.\r";
  const std::uint64_t limit = 300;
  const std::uint64_t reserve = 40;
  const std::vector<std::uint64_t> cuts = cutsOf(text, {}, limit, reserve);
  ASSERT_FALSE(cuts.empty());
  std::uint64_t start = 0;
  for (const std::uint64_t cut : cuts) {
    // A part that is continued must stay within 300 - 40 = 260 bytes, for the continuation line is
    // added to it later. The last part gets no such line and may use all 300.
    EXPECT_LE(cut - start, limit - reserve);
    EXPECT_EQ(text[cut - 1], '\r');
    start = cut;
  }
  EXPECT_LE(text.size() - start, limit);
}

TEST(ChapterHeadings, KnowsHeadingLinesFromProse) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"Глава 5", true},
      {"ГЛАВА V", true},
      {"Часть вторая", true},
      {"Chapter 3", true},
      {"CHAPTER XII. The End", true},
      {"XIV", true},
      {"IX.", true},
      {"Пролог", true},
      {"Глава первая. Дом", true},
      {"  Книга 2", true},
      {"Часть денег пропала.", false},
      {"Глава семьи ушел.", false},
      {"Mix", false},
      {"i", false},
      {"Он сказал: глава 5", false},
      {"", false},
  };
  // A heading word counts only at the start of the line, after spaces at most, and with a number
  // behind it: digits, a Roman numeral or an ordinal. "Часть денег пропала." has the word without
  // the number. A Roman numeral may stand alone, but in capitals, so "Mix" and "i" are prose.
  for (const auto& [line, heading] : cases) {
    EXPECT_EQ(tools::isChapterHeading(test::cp1251(line)), heading) << line;
  }
}

struct Marked {
  std::string text;
  std::vector<std::uint64_t> chapterStarts;
};

// Paragraphs through the heading marker, each in pieces of up to five characters, as a plain
// text's lines come; each ends as `ends` says (paragraph by default, l: a line, e: an empty line).
Marked marked(const std::vector<std::u32string>& paragraphs, tools::ParagraphStyle style,
              const std::string& ends = "") {
  Marked result;
  tools::DeviceTextWriter writer(
      [&result](std::span<const std::uint8_t> bytes) {
        result.text.append(bytes.begin(), bytes.end());
      },
      style);
  tools::ChapterHeadingMarker marker(writer);
  for (std::size_t k = 0; k < paragraphs.size(); ++k) {
    if (k > 0) {
      // ends[k - 1] tells how the paragraph before this one closes; a string shorter than the list
      // leaves the rest as ordinary paragraphs.
      const char end = k - 1 < ends.size() ? ends[k - 1] : 'p';
      if (end == 'l') marker.endLine();
      if (end == 'e') marker.emptyLine();
      if (end == 'p') marker.endParagraph();
    }
    const std::u32string_view paragraph = paragraphs[k];
    // Five characters split "Глава 1" after its first word, so the marker has to join pieces
    // before it can judge the line.
    for (std::size_t at = 0; at < paragraph.size(); at += 5) marker.text(paragraph.substr(at, 5));
  }
  // The marker goes first: it stands in front of the writer, and text it may still hold has to
  // arrive before the writer closes its output.
  marker.finish();
  writer.finish();
  result.chapterStarts = writer.chapterStarts();
  return result;
}

TEST(ChapterHeadings, HeadingParagraphsAreMarkedWhereTheyBegin) {
  // "Начало" is 6 bytes and two CRs follow, so the first heading begins at 8. It takes 7 bytes, a
  // CR, 5 bytes of text and two more CRs, which puts the second at 23.
  const Marked book = marked({U"Начало", U"Глава 1", U"Текст", U"Глава 2", U"Еще"},
                             tools::ParagraphStyle::None, "elel");
  EXPECT_EQ(book.text, test::cp1251("Начало\r\rГлава 1\rТекст\r\rГлава 2\rЕще"));
  EXPECT_EQ(book.chapterStarts, (std::vector<std::uint64_t>{8, 23}));
}

TEST(ChapterHeadings, AHeadingsIndentCountsAndItsLengthIsBounded) {
  const std::u32string x69(69, U'x');
  // As many zero-width spaces as the marker can hold. They write no bytes, yet they use up its
  // room.
  const std::u32string invisible(tools::ChapterHeadingMarker::kHeldCharacters, U'\u200B');
  const struct {
    const char* name;
    tools::ParagraphStyle style;
    std::vector<std::u32string> paragraphs;
    std::vector<std::uint64_t> chapterStarts;
  } cases[] = {
      // 3 spaces and 77 bytes are a heading's 80 at most; 78 are one byte too many.
      {"indented",
       tools::ParagraphStyle::Indent,
       {U"Пролог", U"Глава 2 " + x69, U"Глава 3 x" + x69, U"Текст"},
       {0, 7}},
      {"not indented",
       tools::ParagraphStyle::None,
       {U"Пролог", U"Глава 2 " + x69, U"Глава 3 x" + x69, U"Текст"},
       {0, 7, 85}},
      {"characters that do not show",
       tools::ParagraphStyle::None,
       {U"Текст", U"Глава 4" + invisible.substr(10), U"Глава 5" + invisible},
       {6}},
  };
  // Without an indent the 78-byte heading is accepted too, and begins at 7 + 77 + 1 = 85. In the
  // last case "Глава 4" comes to three characters fewer than the marker holds and is marked, while
  // "Глава 5" comes to seven more and is not, though both show only 7 bytes.
  for (const auto& c : cases) {
    EXPECT_EQ(marked(c.paragraphs, c.style).chapterStarts, c.chapterStarts) << c.name;
  }
}

TEST(Fb2Chapters, SectionsAreReportedWhereTheirTextBegins) {
  std::string text;
  tools::DeviceTextWriter writer(
      [&text](std::span<const std::uint8_t> bytes) { text.append(bytes.begin(), bytes.end()); },
      tools::ParagraphStyle::None);
  const std::string document =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><FictionBook><description><title-info>"
      "<book-title>T</book-title></title-info></description><body>"
      "<section><title><p>One</p></title><p>a</p></section>"
      "<section><section><title><p>Two</p></title><p>b</p></section></section></body></"
      "FictionBook>";
  tools::MemorySource source(
      {reinterpret_cast<const std::uint8_t*>(document.data()), document.size()});
  tools::importFb2(source, "book.fb2", document.size(), writer, nullptr);
  // The offsets below mean something only in exactly this text, so a difference here ends the
  // test. "Two" begins at 8; the outer section and the one nested in it begin there together and
  // give a single start.
  ASSERT_EQ(text, "One\r\ra\r\rTwo\r\rb");
  EXPECT_EQ(writer.chapterStarts(), (std::vector<std::uint64_t>{0, 8}));
}

TEST(BookParts, TheMarkSurvivesInTheIdAndTheFourthLine) {
  const std::string line = tools::partInfoLine("", 2, 5);
  EXPECT_EQ(line, test::cp1251("часть 2 из 5"));
  // The mark is read from the id and the fourth line together, and their numbers must agree:
  // "voyna.3" beside "часть 2 из 5" is refused below.
  const std::optional<tools::PartMark> mark =
      tools::partMarkOf(tools::partId("voyna", 2), {"Война и мир", "", "Толстой", line});
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->base, "voyna");
  EXPECT_EQ(mark->number, 2);
  EXPECT_EQ(mark->count, 5);
  // A short note keeps its place before the part.
  EXPECT_EQ(tools::partInfoLine("1869", 2, 5), test::cp1251("1869, часть 2 из 5"));
  // Closes part 2 by naming the part that follows it; the leading CR puts it in a paragraph of its
  // own.
  EXPECT_EQ(tools::continuationOf(2, 5), test::cp1251("\rПродолжение: часть 3 из 5"));
  // The base may have 7 characters, so that with the dot and the digit the id comes to nine.
  EXPECT_EQ(tools::longestBaseFor(5) + std::string(".5").size(), 9u);
  // Neither marking alone makes a part.
  EXPECT_FALSE(tools::partMarkOf("voyna.2", {"", "", "", ""}));
  EXPECT_FALSE(tools::partMarkOf("voyna", {"", "", "", line}));
  EXPECT_FALSE(tools::partMarkOf("voyna.3", {"", "", "", line}));
}

}  // namespace
}  // namespace vexo
