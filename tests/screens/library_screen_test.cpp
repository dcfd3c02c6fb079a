#include <gtest/gtest.h>

#include "render/font.h"
#include "tests/support/reader_fixture.h"

namespace vexo::test {
namespace {

class LibraryTest : public ReaderTest {
 protected:
  void SetUp() override {
    writeContainer(folder.path(), 0x1209,
                   {{"one", "Book one", "", "", "", "x"}, {"two", "Book two", "", "", "", "y"}});
    writeContainer(folder.path(), 0x120B, {{"three", "Book three", "", "", "", "z"}});
    device.launch();
  }
  std::string selected() const { return screen().bookLines[0]; }
};

TEST_F(LibraryTest, NextWalksAcrossContainersAndStopsAtTheLastBook) {
  keys("next next");
  EXPECT_EQ(selected(), "Book three");
  std::filesystem::remove(folder / "state.rms");
  keys("next");
  EXPECT_EQ(selected(), "Book three");
  EXPECT_EQ(savedId(4), "three");  // written again
}

TEST_F(LibraryTest, PrevOnTheFirstBookWritesNothing) {
  std::filesystem::remove(folder / "state.rms");
  keys("prev");
  EXPECT_EQ(selected(), "Book one");
  EXPECT_FALSE(std::filesystem::exists(folder / "state.rms"));
}

TEST_F(LibraryTest, PrevFromTheSecondBookSelectsAndSavesTheFirst) {
  keys("next prev");
  EXPECT_EQ(selected(), "Book one");
  EXPECT_EQ(savedId(4), "one");
}

TEST_F(LibraryTest, TheSelectionSurvivesARelaunchByIdEvenWhenNumbersShift) {
  keys("next");
  writeContainer(folder.path(), 0x1209,
                 {{"new", "New book", "", "", "", "n"},
                  {"one", "Book one", "", "", "", "x"},
                  {"two", "Book two", "", "", "", "y"}});
  device.relaunch();
  EXPECT_EQ(selected(), "Book two");
  keys("prev");
  EXPECT_EQ(selected(), "Book one");
}

// The relaunch resumes the book that was read; back from it returns to that book, the one the
// library screen had selected, not to book 1.
TEST_F(LibraryTest, BackAfterARelaunchThatResumedReadingSelectsTheBookThatWasRead) {
  const struct {
    const char* moves;
    const char* book;
    const char* id;
  } cases[] = {
      {"next select", "Book two", "two"},
      {"next next select", "Book three", "three"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(folder / "state.rms");
    device.relaunch();
    keys(c.moves);
    device.relaunch();
    ASSERT_EQ(screen().uiMode, 5u) << c.moves;
    keys("back");
    EXPECT_EQ(screen().uiMode, 4u) << c.moves;
    EXPECT_EQ(selected(), c.book) << c.moves;
    EXPECT_EQ(savedId(4), c.id) << c.moves;
  }
}

TEST_F(LibraryTest, ASelectedBookThatDisappearedFallsBackToBookOneOnTheNextMove) {
  keys("next next");
  writeContainer(folder.path(), 0x120B, {});
  keys("next");
  EXPECT_EQ(selected(), "Book one");
}

TEST_F(LibraryTest, AnInformationLineIsCutAtNinetyPixels) {
  // Its start up to "II" is exactly 90 pixels wide; the last "I" takes it to 92, within the 94
  // pixels of a text line. A line drawn as that start alone, and unlike the start less its last
  // letter, was cut at 90: a cut at 92 or more draws the last "I", one at 89 or less drops one
  // more.
  const std::string line = "A MOSCOW NIGHTS III";
  const std::string start = "A MOSCOW NIGHTS II";
  const std::string shorter = "A MOSCOW NIGHTS I";
  ASSERT_EQ(textWidth(reinterpret_cast<const std::uint8_t*>(start.data()),
                      static_cast<std::int32_t>(start.size())),
            90);
  writeContainer(folder.path(), 0x1209,
                 {{"long", line, line, line, line, "x"},
                  {"start", start, start, start, start, "y"},
                  {"shorter", shorter, shorter, shorter, shorter, "z"}});
  std::filesystem::remove(containerPath(folder.path(), 0x120B));
  device.relaunch();
  std::vector<sim::Display> shown;
  for (const char* move : {"", "next", "next"}) {
    keys(move);
    device.paint();
    shown.push_back(device.display());
  }
  ASSERT_EQ(selected(), shorter);
  EXPECT_TRUE(shown[0] == shown[1]);
  EXPECT_FALSE(shown[1] == shown[2]);
}

TEST_F(LibraryTest, WithTheRestorePromptOpenMovesDoNothing) {
  keys("# next prev select #");
  EXPECT_EQ(screen().promptMode, 2u);
  EXPECT_EQ(selected(), "Book one");
  EXPECT_EQ(screen().uiMode, 4u);
}

TEST_F(LibraryTest, WithNoBooksLeftMovesDoNothingAndHashStillOpensThePrompt) {
  for (std::int32_t id : {0x1209, 0x120B})
    std::filesystem::remove(containerPath(folder.path(), id));
  device.relaunch();
  EXPECT_FALSE(screen().hasBook);
  keys("next prev select");
  EXPECT_EQ(screen().uiMode, 4u);
  keys("#");
  EXPECT_EQ(screen().promptMode, 2u);
}

}  // namespace
}  // namespace vexo::test
