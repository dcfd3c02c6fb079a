#include "text/page_window.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "render/font.h"
#include "tests/support/awkward_text.h"
#include "tests/support/russian_prose.h"
#include "tests/text/stream_fixture.h"
#include "text/text_source.h"

namespace vexo {
namespace {

std::string cp1251(std::u32string_view text) {
  std::string bytes;
  for (const char32_t character : text)
    bytes.push_back(static_cast<char>(*common::cp1251Of(character)));
  return bytes;
}

std::string repeated(char ch, std::size_t count) { return std::string(count, ch); }

class PageWindow : public test::StreamFixture {
 protected:
  void openAndRewind(std::string_view text) {
    openText(text);
    rewindText();
  }

  static std::string slotText(std::int32_t slot) {
    return reinterpret_cast<const char*>(lineSlot(slot));
  }

  std::vector<std::string> page() const {
    std::vector<std::string> slots;
    for (std::int32_t slot = 0; slot < kPageLines; ++slot) slots.push_back(slotText(slot));
    return slots;
  }

  // The lines that enter at the bottom, one scroll each, up to the scroll that meets the end.
  std::vector<std::string> linesToTheEnd(int limit = 10000) {
    std::vector<std::string> lines;
    bool ended = false;
    while (!ended && static_cast<int>(lines.size()) < limit) {
      ended = scrollOneLine();
      lines.push_back(slotText(kPageLines - 1));
    }
    EXPECT_TRUE(ended) << "no end within " << limit << " lines";
    return lines;
  }
};

struct BreakCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

// Test names and ctest listings show the case by its name.
void PrintTo(const BreakCase& testCase, std::ostream* out) { *out << testCase.name; }

const std::string k18a = repeated('a', 18);  // 90 pixels: the next letter crosses the limit

const BreakCase kBreakCases[] = {
    {"CrLfEndsLikeCr", "ab\r\ncd\r\n", {"ab", "cd", ""}},
    {"LfAloneEndsNoLine", "ab\ncd", {"abcd"}},
    {"EmptyLines", "\rab\r\rcd", {"", "ab", "", "cd"}},
    {"EndWithoutFinalCr", "ab\rcd", {"ab", "cd"}},
    {"EndWithFinalCr", "ab\rcd\r", {"ab", "cd", ""}},
    {"EmptyText", "", {""}},
    {"WordWiderThanTheLimitIsCutBeforeTheCrossingLetter", repeated('a', 20), {k18a, "aa"}},
    {"NarrowLettersFillTheLimitExactly", repeated('i', 60), {repeated('i', 47), repeated('i', 13)}},
    // 8 letters and a space (43), 10 letters (93), then the stop or comma crosses 94.
    {"FullStopCrossingTheLimitGoesDownWithItsWord",
     "aaaaaaaa aaaaaaaaaa. b",
     {"aaaaaaaa ", "aaaaaaaaaa. b"}},
    {"CommaCrossingTheLimitGoesDownWithItsWord",
     "aaaaaaaa aaaaaaaaaa, b",
     {"aaaaaaaa ", "aaaaaaaaaa, b"}},
    {"FullStopWithinTheLimitIsABreak",
     repeated('a', 17) + ".aaaa",
     {repeated('a', 17) + ".", "aaaa"}},
    {"HyphenWithinTheLimitIsABreak",
     repeated('a', 17) + "-aaaa",
     {repeated('a', 17) + "-", "aaaa"}},
    {"SpacesAtTheLimitStayOnTheUpperLine", k18a + "     bc", {k18a + "     ", "bc"}},
    {"BytesWithoutAGlyphVanish",
     std::string("a\x01"
                 "b\x7F"
                 "c\xA8"
                 "d\xB8"
                 "e\x80"
                 "f\tg\0h\xBF",
                 17),
     {"abcdefgh"}},
    // The slot holds 49 characters: further spaces are dropped and the next letter goes down.
    {"SpacesPastTheSlotAreDropped",
     k18a + repeated(' ', 60) + "bc",
     {k18a + repeated(' ', 31), "bc"}},
    {"LineOfSpacesEndedByCr", repeated(' ', 100) + "\rx", {repeated(' ', 49), "x"}},
    {"RussianWordGoesDownWhole",
     cp1251(U"Введите номер закладки"),
     {cp1251(U"Введите номер "), cp1251(U"закладки")}},
};

class LineBreaking : public PageWindow, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(LineBreaking, LinesAreBrokenByWidth) {
  openAndRewind(GetParam().text);
  EXPECT_EQ(linesToTheEnd(), GetParam().lines);
  // Every slot stays zero-terminated within its 50 bytes.
  for (std::int32_t slot = 0; slot < kPageLines; ++slot)
    EXPECT_EQ(lineSlot(slot)[kLineSlotSize - 1], 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, LineBreaking, ::testing::ValuesIn(kBreakCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(PageWindow, TextShorterThanAPageFillsTheBottomSlots) {
  openAndRewind("1\r2\r3\r4\r5\r6\r7\r8");
  EXPECT_FALSE(advancePage());
  const std::vector<std::string> before = page();
  EXPECT_EQ(before, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));

  openAndRewind("x\ry");
  EXPECT_TRUE(advancePage());  // stops after the second scroll, which met the end
  EXPECT_EQ(page(), (std::vector<std::string>{"3", "4", "5", "6", "7", "x", "y"}));

  // At the end a page move is a single scroll that brings in an empty line.
  EXPECT_TRUE(advancePage());
  EXPECT_EQ(page(), (std::vector<std::string>{"4", "5", "6", "7", "x", "y", ""}));
}

// The page the reading screen shows after a rewind: a text shorter than a page from the top,
// and nothing of the text shown before; a longer text gets the page it got before.
TEST_F(PageWindow, RewindPageShowsOnlyTheNewTextFromTheTop) {
  openAndRewind("1\r2\r3\r4\r5\r6\r7\r8\r9");
  advancePage();
  const std::vector<std::string> empty(kPageLines, "");

  openText("x\ry");
  rewindPage();
  EXPECT_TRUE(advancePage());
  EXPECT_EQ(page(), (std::vector<std::string>{"x", "y", "", "", "", "", ""}));
  EXPECT_TRUE(advancePage());  // at the end a page move fills one more empty slot
  EXPECT_EQ(page(), (std::vector<std::string>{"x", "y", "", "", "", "", ""}));

  openText("");
  rewindPage();
  EXPECT_TRUE(advancePage());
  EXPECT_EQ(page(), empty);

  openText("1\r2\r3\r4\r5\r6\r7\r8\r9");
  rewindPage();
  skipLines(1);
  EXPECT_FALSE(advancePage());
  EXPECT_EQ(page(), (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8"}));
  rewindPage();
  skipLines(5);
  EXPECT_TRUE(advancePage());  // the page that met the end: the last seven lines
  EXPECT_EQ(page(), (std::vector<std::string>{"3", "4", "5", "6", "7", "8", "9"}));
}

// A line cut by width leaves characters in the queue; a rewind must not hand them to line 1.
TEST_F(PageWindow, ARewindEmptiesTheQueueOfGivenBackCharacters) {
  openAndRewind(k18a + "bcd");
  EXPECT_FALSE(scrollOneLine());
  ASSERT_EQ(slotText(6), k18a);  // "b" crossed the limit and went back to the queue
  rewindText();
  scrollOneLine();
  EXPECT_EQ(slotText(6), k18a);
  scrollOneLine();
  EXPECT_EQ(slotText(6), "bcd");
}

TEST_F(PageWindow, SkipLinesOfZeroOrANegativeCountScrollsNothing) {
  openAndRewind("1\r2\r3\r4\r5\r6\r7\r8\r9");
  skipLines(2);
  const std::vector<std::string> before = page();
  EXPECT_EQ(before[6], "2");
  skipLines(0);
  skipLines(-5);
  EXPECT_EQ(page(), before);
  EXPECT_FALSE(scrollOneLine());
  EXPECT_EQ(slotText(6), "3");
}

TEST_F(PageWindow, SkipLinesStopsAfterTheEnd) {
  openAndRewind("1\r2\r3");
  skipLines(1000);
  EXPECT_TRUE(textEnded());
  const std::vector<std::string> slots = page();
  EXPECT_EQ(std::vector<std::string>(slots.begin() + 4, slots.end()),
            (std::vector<std::string>{"1", "2", "3"}));
}

// The line rules a character at a time, put as plainly as they can be: the lines the page window
// must give, whichever way it takes through them.
class ReferenceLines {
 public:
  using Slot = std::array<std::uint8_t, kLineSlotSize>;

  explicit ReferenceLines(std::string text) : text_(std::move(text)) {}

  Slot nextLine() {
    Slot slot{};
    std::int32_t width = 0;
    std::int32_t count = 0;
    std::int32_t lastBreak = -1;
    for (;;) {
      const auto ch = nextChar();
      if (ch == '\r') return slot;
      const std::int32_t advance = charAdvance(ch);
      if (advance == 0) continue;
      if (count == kLineSlotSize - 1) {
        if (ch == ' ') continue;
        queue_.push_back(ch);
        return slot;
      }
      slot[static_cast<std::size_t>(count++)] = ch;
      width += advance;
      if (width > kLineWidthLimit && ch != ' ') {
        if (lastBreak < 0) lastBreak = count - 2;
        for (std::int32_t i = lastBreak + 1; i < count; ++i) {
          queue_.push_back(slot[static_cast<std::size_t>(i)]);
          slot[static_cast<std::size_t>(i)] = 0;
        }
        return slot;
      }
      if (ch == ' ' || ch == '.' || ch == ',' || ch == '-') lastBreak = count - 1;
    }
  }

  bool ended() const { return ended_; }

 private:
  std::uint8_t nextChar() {
    if (!queue_.empty()) {
      const std::uint8_t ch = queue_.front();
      queue_.pop_front();
      return ch;
    }
    if (next_ < text_.size()) return static_cast<std::uint8_t>(text_[next_++]);
    ended_ = true;
    return '\r';
  }

  std::string text_;
  std::size_t next_ = 0;
  std::deque<std::uint8_t> queue_;
  bool ended_ = false;
};

// Every line as the plain rules give it, the slot's 50 bytes and the end flag of each scroll.
TEST_F(PageWindow, LinesAreThoseOfThePlainRules) {
  for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    const std::string text = test::awkwardText(seed);
    openAndRewind(text);
    ReferenceLines reference(text);
    for (int line = 1; !reference.ended(); ++line) {
      const ReferenceLines::Slot expected = reference.nextLine();
      const bool ended = scrollOneLine();
      ReferenceLines::Slot actual{};
      std::copy_n(lineSlot(kPageLines - 1), kLineSlotSize, actual.begin());
      ASSERT_EQ(actual, expected) << "seed " << seed << ", line " << line;
      ASSERT_EQ(ended, reference.ended()) << "seed " << seed << ", line " << line;
    }
  }
}

// A move scrolls the slots as a ring and turns it back at its end: whichever slot the ring's top
// stood at, the page reads from slot 0 down, and line by line, page by page or by a skip it is the
// same page.
TEST_F(PageWindow, EveryWayToALineShowsTheSamePage) {
  std::string text;
  for (int line = 1; line <= 60; ++line) text += "line " + std::to_string(line) + "\r";
  const auto linesFrom = [](int first) {
    std::vector<std::string> lines;
    for (int line = first; line < first + kPageLines; ++line)
      lines.push_back("line " + std::to_string(line));
    return lines;
  };
  openText(text);
  for (std::int32_t skipped = 0; skipped <= 3 * kPageLines; ++skipped) {
    rewindPage();
    skipLines(skipped + kPageLines);
    EXPECT_EQ(page(), linesFrom(skipped + 1)) << "skipped " << skipped;

    rewindPage();
    advancePage();
    for (std::int32_t i = 0; i < skipped; ++i) scrollOneLine();
    EXPECT_EQ(page(), linesFrom(skipped + 1)) << "scrolled " << skipped;

    rewindPage();
    skipLines(skipped);
    advancePage();
    EXPECT_EQ(page(), linesFrom(skipped + 1)) << "paged after " << skipped;
  }
}

// Over a long text: no character but CR is lost, every line ends within the width limit
// (trailing spaces aside), and a line reached by rewinding and skipping is the same line.
TEST_F(PageWindow, ProseIsBrokenWithoutLossWithinTheLimit) {
  const std::vector<std::uint8_t> prose = test::generateRussianProse(200000, 13);
  const std::string text(prose.begin(), prose.end());
  openAndRewind(text);
  const std::vector<std::string> lines = linesToTheEnd(100000);

  std::string joined;
  for (const std::string& line : lines) {
    ASSERT_LT(line.size(), static_cast<std::size_t>(kLineSlotSize));
    const std::size_t visible = line.find_last_not_of(' ') + 1;
    EXPECT_LE(textWidth(reinterpret_cast<const std::uint8_t*>(line.data()),
                        static_cast<std::int32_t>(visible)),
              kLineWidthLimit)
        << line;
    joined += line;
  }
  std::string withoutLineEnds;
  for (const char ch : text) {
    if (ch != '\r') withoutLineEnds += ch;
  }
  EXPECT_TRUE(joined == withoutLineEnds);

  const std::size_t lineNumber = lines.size() * 2 / 3;
  rewindText();
  skipLines(static_cast<std::int32_t>(lineNumber));
  EXPECT_EQ(slotText(6), lines[lineNumber - 1]);
}

}  // namespace
}  // namespace vexo
