#include <gtest/gtest.h>

#include "screens/reading_position.h"
#include "tests/support/reader_fixture.h"

namespace vexo::test {
namespace {

class ReadingTest : public ReaderTest {
 protected:
  // Opens a book of `lines` numbered lines from the library.
  void openBook(int lines, bool finalCr = false) {
    writeContainer(folder.path(), 0x1209,
                   {{"book", "A book", "", "", "", numberedLines(lines, finalCr)}});
    device.launch();
    keys("select");
  }
};

TEST_F(ReadingTest, OpeningShowsTheFirstPageAndSavesLineOne) {
  openBook(100);
  EXPECT_EQ(page(), linesFrom(1, 7));
  EXPECT_EQ(savedWord(0), 5u);
  EXPECT_EQ(savedId(16), "book");
  EXPECT_EQ(savedTopLine(), 1);
}

struct MoveCase {
  const char* name;
  const char* keys;
  int expectedTop;
  int firstShown;
};

// Test names and ctest listings show the case by its name.
void PrintTo(const MoveCase& testCase, std::ostream* out) { *out << testCase.name; }

class ReadingMoves : public ReadingTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(ReadingMoves, ShowsTheExpectedPageAndSavesItsTopLine) {
  openBook(100);
  keys("4 4 4 4");  // top line 5
  keys(GetParam().keys);
  EXPECT_EQ(savedTopLine(), GetParam().expectedTop);
  EXPECT_EQ(readingPosition.topLine, GetParam().expectedTop);
  EXPECT_EQ(page(), linesFrom(GetParam().firstShown, GetParam().firstShown + 6));
}

INSTANTIATE_TEST_SUITE_P(
    FromLineFive, ReadingMoves,
    ::testing::Values(MoveCase{"lineDown", "4", 6, 6}, MoveCase{"pageDown", "5", 12, 12},
                      MoveCase{"pageDownByNext", "next", 12, 12}, MoveCase{"lineUp", "1", 4, 4},
                      MoveCase{"pageUpToStart", "2", 1, 1}, MoveCase{"pageUpByPrev", "prev", 1, 1},
                      MoveCase{"start", "5 5 3", 1, 1}, MoveCase{"pageUpDeep", "5 5 5 2", 19, 19},
                      MoveCase{"lineUpTwice", "1 1", 3, 3}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(ReadingTest, LineUpOnTheFirstPageStaysAtLineOne) {
  openBook(100);
  keys("1");
  EXPECT_EQ(savedTopLine(), 1);
  EXPECT_EQ(page(), linesFrom(1, 7));
}

TEST_F(ReadingTest, PageDownMeetsTheEndOfATenLineText) {
  openBook(10);
  keys("5");
  EXPECT_TRUE(readingPosition.atEnd);
  EXPECT_EQ(savedTopLine(), 8);
  EXPECT_EQ(page(), linesFrom(4, 10));
  // At the end, moves change nothing but still save.
  for (const char* move : {"5", "4", "6"}) {
    std::filesystem::remove(folder / "state.rms");
    keys(move);
    EXPECT_EQ(savedTopLine(), 8) << move;
    EXPECT_EQ(page(), linesFrom(4, 10)) << move;
  }
}

TEST_F(ReadingTest, GoToEndMovesInStepsOfSeven) {
  openBook(100, true);
  keys("4 6");
  EXPECT_TRUE(readingPosition.atEnd);
  EXPECT_EQ((savedTopLine() - 2) % 7, 0);
  // The bottom line is the end of the text: the empty line after the final CR.
  const std::vector<std::string> shown = page();
  EXPECT_EQ(shown[6], "");
  EXPECT_EQ(shown[5], "Line 100");
}

TEST_F(ReadingTest, ResumesAtTheSameLineAfterARelaunch) {
  openBook(200);
  keys("5 5 5 5 5 5 5 5 4");  // 1 + 8 * 7 + 1 = 58
  keys("1");
  ASSERT_EQ(savedTopLine(), 57);
  device.relaunch();
  EXPECT_EQ(screen().uiMode, 5u);
  EXPECT_EQ(page(), linesFrom(57, 63));
}

TEST_F(ReadingTest, SelectDoesNothingHere) {
  openBook(100);
  keys("5 select");
  EXPECT_EQ(savedTopLine(), 8);
  EXPECT_EQ(page(), linesFrom(8, 14));
}

TEST_F(ReadingTest, BackReturnsToTheLibraryAndClosesTheBook) {
  openBook(100);
  keys("5 back");
  EXPECT_EQ(screen().uiMode, 4u);
  EXPECT_EQ(device.files().openHandleCount(), 0u);
  EXPECT_EQ(savedWord(0), 4u);
  EXPECT_EQ(savedTopLine(), 8);  // the reading position stays saved
}

struct ShortBookCase {
  const char* name;
  std::vector<std::uint8_t> record;  // the book opened after a page down in a long one
  const char* keys;
  std::vector<std::string> page;
};

void PrintTo(const ShortBookCase& testCase, std::ostream* out) { *out << testCase.name; }

// A record whose 1000 bytes of data lie past the end of its container: its stream reads nothing.
const std::vector<std::uint8_t> kUnreadableRecord = {'c', 'u', 't', 0,    'C',  'u', 't', 0,
                                                     0,   0,   0,   0xE8, 0x03, 0,   0};

class ShortBooks : public ReadingTest, public ::testing::WithParamInterface<ShortBookCase> {};

// A book shorter than a page shows its own lines from the top and empty slots below them,
// however often it is rewound, and nothing of the book read before it.
TEST_P(ShortBooks, ShowOnlyTheirOwnLines) {
  std::vector<std::uint8_t> bytes =
      containerBytes({{"long", "Long", "", "", "", numberedLines(30)}});
  bytes.insert(bytes.end(), GetParam().record.begin(), GetParam().record.end());
  writeBytes(containerPath(folder.path(), 0x1209), bytes);
  device.launch();
  keys("select 5 back next select");
  keys(GetParam().keys);
  EXPECT_TRUE(readingPosition.atEnd);
  EXPECT_EQ(savedTopLine(), 1);
  EXPECT_EQ(page(), GetParam().page);
}

const std::vector<std::string> kOneLine = {"Line 1", "", "", "", "", "", ""};
const std::vector<std::string> kThreeLines = {"Line 1", "Line 2", "Line 3", "", "", "", ""};
const std::vector<std::string> kEmptyPage(7, "");

INSTANTIATE_TEST_SUITE_P(
    AfterALongBook, ShortBooks,
    ::testing::Values(
        ShortBookCase{"OneLine", bookRecord({"one", "One", "", "", "", "Line 1"}), "", kOneLine},
        ShortBookCase{"OneLineToTheStartThrice", bookRecord({"one", "One", "", "", "", "Line 1"}),
                      "3 3 3", kOneLine},
        ShortBookCase{"ThreeLinesPagedUpAndDown",
                      bookRecord({"three", "Three", "", "", "", numberedLines(3, true)}),
                      "2 5 1 4 6 prev", kThreeLines},
        ShortBookCase{"EmptyText", bookRecord({"empty", "Empty", "", "", "", ""}), "3", kEmptyPage},
        ShortBookCase{"UnreadableText", kUnreadableRecord, "3", kEmptyPage}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(ReadingTest, SavedLinesAtTheLimitsOfThirtyTwoBitsDoNotOverflow) {
  openBook(20);
  for (std::int32_t extreme :
       {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()}) {
    readingPosition.topLine = extreme;
    readingPosition.atEnd = false;
    keys("5 4 1 2");
    EXPECT_GE(readingPosition.topLine, 1);
  }
}

}  // namespace
}  // namespace vexo::test
