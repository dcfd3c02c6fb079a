// Books that cannot be read, and containers that vanish or change between two lookups.
#include <gtest/gtest.h>

#include "screens/reading_position.h"
#include "tests/faults/fault_fixture.h"

namespace vexo::test {
namespace {

// An unreadable book shows an empty page, nothing of the book read before it.
const std::vector<std::string> kEmptyPage(7, "");

TEST_F(FaultTest, ABookWhoseContainerCannotBeOpenedReadsAsAnEmptyText) {
  writeLibrary();
  device.launch();
  keys("select 4 back next");
  ASSERT_EQ(page(), linesFrom(2, 8));
  // The lookup opens the container twice, the book's stream is the third open.
  faults().failOpens(kLibraryFile, {3, 1});
  keys("select");
  EXPECT_EQ(screen().uiMode, 5u);
  EXPECT_TRUE(readingPosition.atEnd);
  EXPECT_EQ(page(), kEmptyPage);
  EXPECT_EQ(savedId(16), "beta");
  EXPECT_EQ(savedTopLine(), 1);
  keys("5 4 6");  // at the end: nothing moves, the state is saved again
  EXPECT_EQ(page(), kEmptyPage);
  EXPECT_EQ(savedTopLine(), 1);
  keys("back select");
  EXPECT_EQ(page(), linesFrom(1, 7));
}

TEST_F(FaultTest, ReadsThatDeliverNothingEndTheTextUntilTheyDeliverAgain) {
  writeLibrary();
  device.launch();
  keys("select 5");
  ASSERT_EQ(page(), linesFrom(8, 14));
  faults().shortenReads(kLibraryFile, 0);
  keys("1");
  EXPECT_TRUE(readingPosition.atEnd);
  EXPECT_EQ(page(), kEmptyPage);
  EXPECT_EQ(savedTopLine(), 7);
  faults().clear();
  keys("3");
  EXPECT_FALSE(readingPosition.atEnd);
  EXPECT_EQ(page(), linesFrom(1, 7));
  EXPECT_EQ(savedTopLine(), 1);
}

TEST_F(FaultTest, AHeaderReadCutShortEndsTheContainersListForThatLookup) {
  writeLibrary();
  device.launch();
  // Header fields come a byte at a time; only the four bytes of dataSize are cut short.
  faults().shortenReads(kLibraryFile, 3);
  keys("next");
  EXPECT_FALSE(screen().hasBook);
  EXPECT_EQ(savedId(4), "");
  faults().clear();
  keys("next select");  // no book selected: nothing to move to until the library is entered again
  EXPECT_EQ(screen().uiMode, 4u);
  EXPECT_FALSE(screen().hasBook);
  keys("relaunch");
  EXPECT_TRUE(screen().hasBook);
  EXPECT_EQ(screen().bookLines[0], "Alpha");
}

TEST_F(FaultTest, AContainerThatVanishesUnderTheLibraryScreenLeavesItUntilTheNextMove) {
  writeLibrary();
  device.launch();
  keys("next");
  device.files().removeFile(kLibraryFile);
  keys("select");
  EXPECT_EQ(screen().uiMode, 4u);
  EXPECT_TRUE(screen().hasBook);
  EXPECT_EQ(screen().bookLines[0], "Beta");
  keys("next");
  EXPECT_FALSE(screen().hasBook);
  EXPECT_EQ(savedWord(0), 4u);
  EXPECT_EQ(savedId(4), "");
  keys("next prev select");
  EXPECT_EQ(screen().uiMode, 4u);
}

TEST_F(FaultTest, AContainerThatChangesBetweenTheMagicAndItsRecordsHoldsNoBook) {
  writeLibrary();
  device.launch();
  // The lookup checks the magic at its first open and reads the records at its second.
  const std::vector<std::uint8_t> noRecords = {'V', 'B', 'D', '1', 'x', 'y', 'z'};
  faults().changeBeforeOpen(kLibraryFile, 2, {kLibraryFile, noRecords});
  keys("select");
  EXPECT_EQ(screen().uiMode, 4u);
  EXPECT_EQ(screen().bookLines[0], "Alpha");
  keys("next");
  EXPECT_FALSE(screen().hasBook);
}

TEST_F(FaultTest, AContainerThatVanishesWhileItsBookIsReadKeepsTheOpenBook) {
  writeLibrary();
  device.launch();
  keys("select");
  device.files().removeFile(kLibraryFile);
  keys("5 3 5");
  EXPECT_EQ(page(), linesFrom(8, 14));
  EXPECT_EQ(savedTopLine(), 8);
  keys("back");
  EXPECT_EQ(screen().uiMode, 4u);
  EXPECT_FALSE(screen().hasBook);
  keys("# 1");
  EXPECT_EQ(screen().uiMode, 4u);
  EXPECT_EQ(screen().promptMode, 0u);
}

TEST_F(FaultTest, BooksFoundByIdAfterTheirContainerWasRewrittenInAnotherOrder) {
  writeLibrary();
  device.launch();
  keys("select 5 * 1 back");
  writeContainer(folder.path(), kLibraryFile,
                 {{"beta", "Beta", "", "", "", numberedLines(30)},
                  {"alpha", "Alpha", "", "", "", numberedLines(60)}});
  keys("next");  // alpha is book 2 now, the last: the selection stays on it
  EXPECT_EQ(screen().bookLines[0], "Alpha");
  keys("prev");
  EXPECT_EQ(screen().bookLines[0], "Beta");
  keys("# 1");
  EXPECT_EQ(screen().uiMode, 5u);
  EXPECT_EQ(savedId(16), "alpha");
  EXPECT_EQ(page(), linesFrom(8, 14));
}

TEST_F(FaultTest, ABookmarkWhoseBookVanishedRestoresNothing) {
  writeLibrary();
  device.launch();
  keys("select 5 * 1 back");
  writeContainer(folder.path(), kLibraryFile, {{"beta", "Beta", "", "", "", numberedLines(30)}});
  keys("next # 1");
  EXPECT_EQ(screen().uiMode, 4u);
  EXPECT_EQ(screen().promptMode, 0u);
  EXPECT_EQ(screen().bookLines[0], "Beta");
  EXPECT_EQ(savedWord(0), 4u);
}

}  // namespace
}  // namespace vexo::test
