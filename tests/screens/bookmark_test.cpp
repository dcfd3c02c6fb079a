/*
 * Plays keys on a reader holding two books of 300 lines and checks its bookmarks: * asks for a
 * slot to save into, # for one to restore from, and the digit after it names the slot. The checks
 * read the screen, the page shown and the saved state file. The fixture writes the books before it
 * launches the device, so a test starts on the library screen with the first book selected.
 */
#include <gtest/gtest.h>

#include "screens/reading_position.h"
#include "tests/support/reader_fixture.h"

namespace vexo::test {
namespace {

class BookmarkTest : public ReaderTest {
 protected:
  void SetUp() override {
    writeContainer(folder.path(), 0x1209,
                   {{"alpha", "Alpha", "", "", "", numberedLines(300)},
                    {"beta", "Beta", "", "", "", numberedLines(300)}});
    device.launch();
  }
  // A slot takes 16 bytes from offset 32 on, its book id first and its line in the word at byte
  // 12: slot 5 starts at 112 and its line is at 124.
  std::int32_t slotLine(int slot) const {
    return static_cast<std::int32_t>(savedWord(32 + 16 * static_cast<std::size_t>(slot) + 12));
  }
  std::string slotBook(int slot) const { return savedId(32 + 16 * static_cast<std::size_t>(slot)); }
};

TEST_F(BookmarkTest, SaveIntoASlotKeepsThePageAndClosesThePrompt) {
  keys("select 4 4 4 4 4 4 4 * 5");
  EXPECT_EQ(screen().promptMode, 0u);
  EXPECT_EQ(slotBook(5), "alpha");
  EXPECT_EQ(slotLine(5), 8);
  EXPECT_EQ(page(), linesFrom(8, 14));
}

TEST_F(BookmarkTest, WhileOpenThePromptTakesEveryKey) {
  keys("select 5 #");
  for (const char* key : {"back", "next", "prev", "select", "*", "#"}) {
    keys(key);
  }
  EXPECT_EQ(screen().promptMode, 2u);  // still Restore: * did not make it a Save prompt
  EXPECT_EQ(screen().uiMode, 5u);
  EXPECT_EQ(page(), linesFrom(8, 14));
  keys("0");
  EXPECT_EQ(screen().promptMode, 0u);
  EXPECT_EQ(page(), linesFrom(8, 14));
}

TEST_F(BookmarkTest, RestoreFromTheLibraryOpensTheSavedLine) {
  keys("select 5 5 * 3 back");
  ASSERT_EQ(screen().uiMode, 4u);
  keys("# 3");
  EXPECT_EQ(screen().uiMode, 5u);
  EXPECT_EQ(screen().promptMode, 0u);
  EXPECT_EQ(page(), linesFrom(15, 21));
  EXPECT_EQ(savedTopLine(), 15);
}

TEST_F(BookmarkTest, RestoreOnTheReadingScreenSwitchesBooks) {
  keys("select 5 * 1 back next select");
  ASSERT_EQ(page(), linesFrom(1, 7));
  keys("# 1");
  EXPECT_EQ(savedId(16), "alpha");
  EXPECT_EQ(page(), linesFrom(8, 14));
  // Leaving returns to the book selected on the library screen before, not the restored one.
  keys("back");
  EXPECT_EQ(screen().bookLines[0], "Beta");
}

TEST_F(BookmarkTest, SlotsSurviveARelaunchAllNineOfThem) {
  keys("select");
  for (int slot = 1; slot <= 9; ++slot) keys("4 * " + std::to_string(slot));
  device.relaunch();
  keys("3");
  for (int slot = 1; slot <= 9; ++slot) {
    keys("# " + std::to_string(slot));
    EXPECT_EQ(readingPosition.topLine, slot + 1) << slot;
  }
}

TEST_F(BookmarkTest, RestoringASlotWhoseBookHasGoneChangesNothing) {
  keys("select 5 * 2 back next");
  writeContainer(folder.path(), 0x1209, {{"beta", "Beta", "", "", "", numberedLines(300)}});
  // Taken after alpha has left the container, so that only the failed restore could make a
  // difference.
  const std::vector<std::uint8_t> before = stateFile();
  keys("# 2");
  EXPECT_EQ(screen().uiMode, 4u);
  EXPECT_EQ(screen().promptMode, 0u);
  EXPECT_EQ(stateFile(), before);
}

TEST_F(BookmarkTest, AnEmptySlotOpensNothingWhenNoBookHasAnEmptyId) {
  keys("# 7");
  EXPECT_EQ(screen().uiMode, 4u);
  EXPECT_EQ(screen().promptMode, 0u);
}

}  // namespace
}  // namespace vexo::test
