/*
 * Checks that text set into lines in advance appears on the reader exactly as it was set. setText
 * chooses the breaks and writes them into the text as marks, setLinesOf reads the expected lines
 * from the result, and the applet's own page window, driven by StreamFixture, shows what really
 * comes out. withoutLayoutMarks must then give the original text back. Other tests compare
 * readerLinesOf, the tool's model of the reader's own breaks, with the applet, and try the
 * typographic rules and the mark stripper on short texts.
 */
#include "tools/device_text/line_setter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/font.h"
#include "tests/support/cp1251_literal.h"
#include "tests/support/russian_prose.h"
#include "tests/support/set_lines.h"
#include "tests/text/stream_fixture.h"
#include "text/page_window.h"
#include "tools/book_import.h"
#include "tools/device_text/device_font.h"
#include "tools/device_text/layout_marks.h"
#include "tools/device_text/reader_line_breaks.h"

namespace vexo {
namespace {

using test::setLinesOf;

using test::cp1251;

// The patterns are loaded on first use and shared by the tests, which is possible because they
// only read them.
const tools::Hyphenator& hyphenator() {
  static const tools::Hyphenator patterns;
  return patterns;
}

std::int32_t visibleWidth(const std::string& line) {
  std::int32_t width = 0;
  // Spaces at the end of a line do not show and are not counted. On a blank line find_last_not_of
  // gives npos, and adding 1 wraps it to 0, so the width is 0. The cast below matters because
  // Russian letters are negative where char is signed.
  for (const char c : line.substr(0, line.find_last_not_of(' ') + 1))
    width += tools::deviceCharAdvance(static_cast<std::uint8_t>(c));
  return width;
}

class SetTextInTheReader : public test::StreamFixture {
 protected:
  // Every line the applet's page window makes of the text, from the first to the end.
  std::vector<std::string> readerLines(const std::string& text) {
    openText(text);
    rewindText();
    std::vector<std::string> lines;
    // Each scroll brings one new line into the last slot of the page. The line is read before the
    // end is tested, since the scroll that reports the end has also brought a line.
    for (bool ended = false; !ended;) {
      ended = scrollOneLine();
      lines.emplace_back(reinterpret_cast<const char*>(lineSlot(kPageLines - 1)));
    }
    return lines;
  }

  // The reader shows exactly the set lines, none wider than its limit, and the text without the
  // marks is the text as it was.
  void expectTheReaderKeepsTheSetLines(const std::string& text, const tools::Hyphenator* patterns) {
    // setText fills the figures along the way; they are held against lines counted independently
    // below.
    tools::SettingFigures figures;
    const std::string set = tools::setText(text, patterns, &figures);
    const std::vector<std::string> expected = setLinesOf(set);
    EXPECT_EQ(readerLines(set), expected);
    for (const std::string& line : expected) EXPECT_LE(visibleWidth(line), kLineWidthLimit) << line;
    // EXPECT_EQ would print both texts on a failure, and they can be over a megabyte long.
    EXPECT_TRUE(tools::withoutLayoutMarks(set) == text);
    EXPECT_EQ(figures.lines, expected.size());
    // This opens the text without marks in place of the set one, to count the lines the reader
    // makes when it breaks them itself.
    EXPECT_EQ(figures.readerLines, readerLines(text).size());
    EXPECT_EQ(figures.oneLetterEnds, 0u);
    EXPECT_EQ(figures.setSize, set.size());
    EXPECT_EQ(figures.textSize, text.size());
  }
};

TEST_F(SetTextInTheReader, WholeBooksShowTheSetLinesHyphenatedOrNot) {
  for (const std::uint64_t seed : {std::uint64_t{1}, std::uint64_t{5}}) {
    const std::vector<std::uint8_t> prose = test::generateRussianProse(120000, seed);
    const std::string text(prose.begin(), prose.end());
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectTheReaderKeepsTheSetLines(text, &hyphenator());
    // A null hyphenator leaves words unhyphenated; the reader must keep those lines just as well.
    expectTheReaderKeepsTheSetLines(text, nullptr);
  }
}

// A paragraph longer than the setter holds at once is set a piece at a time, and a word wider
// than a line (a run of letters) is cut where the reader would cut it.
TEST_F(SetTextInTheReader, AParagraphOfMegabytesAndAWordOfThousandsOfLetters) {
  const std::vector<std::uint8_t> prose =
      test::generateRussianProse((std::size_t{1} << 20) + 4000, 6);
  std::string text(prose.begin(), prose.end());
  // With each CR turned into a space the prose becomes a single paragraph of a little over 2^20
  // bytes. The CR added below starts a second one, with a word of 5000 letters and then an
  // ordinary word, to show that setting goes on properly after the cuts.
  for (char& c : text) {
    if (c == '\r') c = ' ';
  }
  text += '\r' + std::string(5000, '\xE6') + " " + cp1251("конец");
  expectTheReaderKeepsTheSetLines(text, &hyphenator());
}

TEST_F(SetTextInTheReader, ImportedSamplesShowTheSetLines) {
  for (const char* sample : {"story-ru.txt", "guide-ru.txt", "guide-en.txt"}) {
    SCOPED_TRACE(sample);
    const std::filesystem::path book = std::filesystem::path(VEXO_SOURCE_DIR) / "samples" / sample;
    // Imported without a hyphenator, the book is stored unset, which gives the text to compare the
    // set import with.
    tools::importBook(book, {}, folder / "device", nullptr);
    const std::vector<std::uint8_t> bytes = test::readBytes(folder / "device");
    const std::string deviceText(bytes.begin(), bytes.end());
    expectTheReaderKeepsTheSetLines(deviceText, &hyphenator());
    // Setting on import gives the same text, its chapters moved with it.
    const tools::ImportedBook set =
        tools::importBook(book, {}, folder / "set", nullptr, {}, &hyphenator());
    const std::vector<std::uint8_t> stored = test::readBytes(folder / "set");
    // textSize counts the bytes as stored, marks included, and unmarkedSize those of the text
    // alone. Two equal sizes would not prove the contents equal, so the texts are compared as
    // well.
    EXPECT_TRUE(tools::withoutLayoutMarks(std::string(stored.begin(), stored.end())) == deviceText);
    EXPECT_EQ(set.textSize, stored.size());
    EXPECT_EQ(set.unmarkedSize, deviceText.size());
  }
}

// Lines the reader breaks itself, for texts that test its rules: the model gives the applet's.
TEST_F(SetTextInTheReader, TheModelOfTheReadersBreaksMatchesTheApplet) {
  const std::vector<std::uint8_t> prose = test::generateRussianProse(60000, 9);
  // Besides prose, these hold words with no space to break at, punctuation and hyphens inside a
  // run, more spaces than a line can take, empty paragraphs at the end and control bytes at the
  // start.
  std::vector<std::string> texts = {
      std::string(prose.begin(), prose.end()),
      std::string(60, 'W') + "\r" + std::string(40, 'i') + " " + std::string(30, 'W'),
      "aaaa,bbbb,cccc,dddd,eeee,ffff,gggg.hhhh-iiii jjjj" + std::string(60, ' ') + "kk\r\r",
      "\x1F\x1E " + std::string(100, ' ') + "x",
  };
  for (const std::string& text : texts) {
    std::vector<std::string> modelled;
    std::size_t begin = 0;
    // The bound includes text.size(), so a text that ends in CR gives one more, empty paragraph,
    // as "kk\r\r" gives "kk" and two empty ones. Without a further CR, end is the size and the
    // next begin passes it, which ends the loop.
    for (std::size_t end; begin <= text.size(); begin = end + 1) {
      end = std::min(text.find('\r', begin), text.size());
      const std::string paragraph = text.substr(begin, end - begin);
      for (const tools::LineSpan& span : tools::readerLinesOf(paragraph)) {
        std::string line;
        for (std::size_t i = span.begin; i < span.end; ++i) {
          // A span covers bytes of the paragraph, but a slot receives only those with a glyph, and
          // one place in it is kept for the terminator. The same filter has to be applied here
          // before the lines can be compared.
          if (tools::deviceHasGlyph(static_cast<std::uint8_t>(paragraph[i])) &&
              line.size() < kLineSlotSize - 1)
            line += paragraph[i];
        }
        modelled.push_back(line);
      }
    }
    EXPECT_EQ(readerLines(text), modelled);
  }
}

struct SettingCase {
  const char* what;
  const char* text;  // UTF-8 here, code page 1251 to the setter; "~" a no-break space, "|" a
                     // soft hyphen
  std::vector<const char*> lines;
  // False passes no hyphenator, so that breaks at spaces can be seen alone.
  bool hyphenate = true;
};

std::string handedOver(const char* utf8) {
  std::string bytes = cp1251(utf8);
  for (char& c : bytes) {
    if (c == '~') c = tools::kNoBreakSpaceHint;
    if (c == '|') c = tools::kSoftHyphenHint;
  }
  return bytes;
}

TEST(LineSetter, KeepsRussianTypography) {
  const std::vector<SettingCase> cases = {
      {"a one-letter word goes on with the next word",
       "Он шел по дороге и в лесу увидел дом",
       {"Он шел по дороге", "и в лесу увидел дом"}},
      {"a no-break space never breaks",
       "Прошло очень много~лет с тех пор",
       {"Прошло очень", "много лет с тех пор"},
       false},
      {"the digit groups of a number stay together",
       "Было их всего ровно 10 000 человек",
       {"Было их всего ровно", "10 000 человек"}},
      {"an initial stays with the name",
       "Стихи написал поэт А. С. Пушкин давно",
       {"Стихи написал поэт", "А. С. Пушкин давно"}},
      {"т. е. stays whole",
       "Они пришли вчера, т. е. в среду",
       {"Они пришли вчера,", "т. е. в среду"}},
      {"a dash stays at the end of the line",
       "Дом стоял большой - и пустой",
       {"Дом стоял большой -", "и пустой"}},
      {"a dialogue dash that opens a paragraph stays with its words",
       "- Отвечай, - сказал он сразу же громко",
       {"- Отвечай, - сказал", "он сразу же громко"}},
      {"a word breaks after its own hyphen, not elsewhere",
       "Пришли мы туда кое-какими тропами",
       {"Пришли мы туда кое-", "какими тропами"}},
      {"hyphenation saves a line",
       "Гнал ветер электрические облака",
       {"Гнал ветер электри-", "ческие облака"}},
      {"without it, spaces alone",
       "Гнал ветер электрические облака",
       {"Гнал ветер", "электрические", "облака"},
       false},
      {"no hyphen where it saves no line",
       "Смотрели на длин|но|шеие",
       {"Смотрели на", "длинношеие"}},
      {"a soft hyphen is where the word breaks, not the patterns",
       "Гнал ветер электр|ические облака",
       {"Гнал ветер электр-", "ические облака"}},
      {"a word wider than a line is cut as the reader would",
       "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖ",
       {"ЖЖЖЖЖЖЖЖЖЖЖ", "ЖЖЖ"}},
  };
  // The expected lines are what shows: no marks, a hyphen where a word was divided, and a plain
  // space for "~". Hyphenation has to earn its place: "электри-" turns three lines into two,
  // whereas dividing "длинношеие" would still leave two, so it stays whole.
  for (const SettingCase& c : cases) {
    const std::string set =
        tools::setText(handedOver(c.text), c.hyphenate ? &hyphenator() : nullptr);
    std::vector<std::string> expected;
    for (const char* line : c.lines) expected.push_back(cp1251(line));
    EXPECT_EQ(setLinesOf(set), expected) << c.what;
  }
}

// The reader fills each line as far as it goes and leaves the second nearly empty; setting the
// paragraph as a whole takes as many lines with an even edge. Each o is 5 pixels, a space 3.
TEST(LineSetter, ChoosesTheEvenestEdgeAmongTheFewestLines) {
  // The reader's lines are 91, 40 and 55 pixels wide without their last spaces. Moving "ooooo"
  // down gives 63, 68 and 55, still three lines. The last two words cannot share a line, as they
  // need 98.
  const std::string text = "oooooo oooooo ooooo oooooooo ooooooooooo";
  std::vector<std::string> readers;
  for (const tools::LineSpan& s : tools::readerLinesOf(text))
    readers.push_back(text.substr(s.begin, s.end - s.begin));
  EXPECT_EQ(readers,
            (std::vector<std::string>{"oooooo oooooo ooooo ", "oooooooo ", "ooooooooooo"}));
  EXPECT_EQ(setLinesOf(tools::setText(text, &hyphenator())),
            (std::vector<std::string>{"oooooo oooooo", "ooooo oooooooo", "ooooooooooo"}));
}

TEST(LayoutMarks, StrippingGivesTheTextBackInAnyPieces) {
  // Each mark stands before a CR and tells what the pair replaces: a space, nothing together with
  // the hyphen added before it, or nothing with the hyphen kept as the word's own. A CR without a
  // mark ends a paragraph and stays, even after hyphens.
  const std::string set = std::string("ab") + tools::kSpaceMark + "\rcd-" + tools::kHyphenMark +
                          "\ref-" + tools::kBreakMark + "\rg--\rh-";
  const std::string text = "ab cdef-g--\rh-";
  EXPECT_EQ(tools::withoutLayoutMarks(set), text);
  // Cutting at each position parts every mark from its CR and from the hyphen before it once, so
  // the stripper must remember across calls what it has not yet decided. The first and last cuts
  // leave one piece empty.
  for (std::size_t cut = 0; cut <= set.size(); ++cut) {
    tools::LayoutMarkStripper stripper;
    std::string out;
    stripper.strip(std::string_view(set).substr(0, cut), out);
    stripper.strip(std::string_view(set).substr(cut), out);
    // The text ends in a hyphen that a mark could still have followed; only finish can settle that
    // it belongs to the text.
    stripper.finish(out);
    EXPECT_EQ(out, text) << "cut at " << cut;
  }
}

}  // namespace
}  // namespace vexo
