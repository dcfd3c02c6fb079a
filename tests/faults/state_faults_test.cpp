// Writes of the state file that fail, come out short or find the disk full, and reads of it that
// come out short: the screens go on as if nothing happened, and the next move that the file takes
// whole writes the whole state again.
#include <gtest/gtest.h>

#include <functional>

#include "screens/reading_position.h"
#include "storage/record_store.h"
#include "tests/faults/fault_fixture.h"

namespace vexo::test {
namespace {

struct StateFault {
  const char* name;
  std::function<void(sim::FaultPlan&)> plan;
};

void PrintTo(const StateFault& fault, std::ostream* out) { *out << fault.name; }

class StateFaults : public FaultTest, public ::testing::WithParamInterface<StateFault> {};

TEST_P(StateFaults, TheScreenGoesOnAndTheNextMoveWritesTheWholeState) {
  writeLibrary();
  device.launch();
  keys("select 5 * 2 4 * 9");  // top line 9, bookmarks 2 and 9 at lines 8 and 9
  GetParam().plan(faults());
  keys("5 # 2");
  EXPECT_EQ(screen().uiMode, 5u);
  EXPECT_EQ(page(), linesFrom(8, 14));  // the restore of slot 2 worked from memory
  keys("5");
  EXPECT_EQ(page(), linesFrom(15, 21));

  faults().clear();
  keys("4");
  EXPECT_EQ(readingPosition.topLine, 16);
  keys("relaunch");
  EXPECT_EQ(screen().uiMode, 5u);
  EXPECT_EQ(readingPosition.topLine, 16);
  EXPECT_EQ(page(), linesFrom(16, 22));
  EXPECT_EQ(slotBook(2), "alpha");
  EXPECT_EQ(slotLine(2), 8);
  EXPECT_EQ(slotBook(9), "alpha");
  EXPECT_EQ(slotLine(9), 9);
}

INSTANTIATE_TEST_SUITE_P(
    StateFile, StateFaults,
    ::testing::Values(
        StateFault{"WritesFail", [](sim::FaultPlan& plan) { plan.failWrites(sim::kStateFileId); }},
        StateFault{"WritesStoreThreeBytes",
                   [](sim::FaultPlan& plan) { plan.shortenWrites(sim::kStateFileId, 3); }},
        StateFault{"WritesStoreHalfARecord",
                   [](sim::FaultPlan& plan) { plan.shortenWrites(sim::kStateFileId, 88); }},
        StateFault{"OneWriteInThreeFails",
                   [](sim::FaultPlan& plan) {
                     for (std::uint32_t call = 1; call < 60; call += 3)
                       plan.failWrites(sim::kStateFileId, {call, 1});
                   }},
        StateFault{"TheDiskIsFull", [](sim::FaultPlan& plan) { plan.limitFreeSpace(0); }},
        StateFault{"OpensFail", [](sim::FaultPlan& plan) { plan.failOpens(sim::kStateFileId); }},
        StateFault{"ReadsDeliverTwoBytes",
                   [](sim::FaultPlan& plan) { plan.shortenReads(sim::kStateFileId, 2); }},
        StateFault{"ReadsDeliverNothing",
                   [](sim::FaultPlan& plan) { plan.shortenReads(sim::kStateFileId, 0); }}),
    [](const ::testing::TestParamInfo<StateFault>& paramInfo) {
      return std::string(paramInfo.param.name);
    });

TEST_F(FaultTest, AFailedWriteLeavesTheStoreAsItWas) {
  writeLibrary();
  device.launch();
  keys("select 5 * 2");
  const std::vector<std::uint8_t> before = stateFile();
  faults().failWrites(sim::kStateFileId);
  keys("5 4 * 3 6");
  EXPECT_EQ(stateFile(), before);
  EXPECT_EQ(slotLine(3), 16);  // saved in memory all the same
}

// Record 1 is written only when slot 9 differs from what the store holds: compared with the
// store itself, not with the last write, which the host may have lost.
TEST_F(FaultTest, ALostWriteOfSlot9IsMadeAgainByTheNextMove) {
  writeLibrary();
  device.launch();
  keys("select 5 * 2");
  faults().failWrites(sim::kStateFileId);
  keys("4 * 9");
  faults().clear();
  keys("4 relaunch");
  EXPECT_EQ(slotBook(9), "alpha");
  EXPECT_EQ(slotLine(9), 9);
  EXPECT_EQ(readingPosition.topLine, 10);
}

TEST_F(FaultTest, AFullDiskAtTheFirstLaunchLeavesNoStoreAndSpaceMakesOneAgain) {
  writeLibrary();
  faults().limitFreeSpace(100);
  device.launch();
  EXPECT_EQ(stateFile().size(), 100u);  // the start of a store that did not fit
  keys("next relaunch");
  EXPECT_EQ(screen().uiMode, 4u);
  EXPECT_EQ(screen().bookLines[0], "Alpha");
  keys("next");
  faults().clear();
  keys("next relaunch");
  EXPECT_EQ(screen().uiMode, 4u);
  EXPECT_EQ(screen().bookLines[0], "Beta");
  EXPECT_EQ(stateFile().size(), 100u + 460u);  // the new store behind what did not fit
}

TEST_F(FaultTest, AFullDiskWhenTheFirstBookmarkIsSavedLosesNoBookmarkSavedBefore) {
  writeLibrary();
  device.launch();
  keys("select 5");
  // Room for 10 bytes: the store, with records 1 and 2 since it was made, needs none.
  faults().limitFreeSpace(10);
  keys("* 3");
  EXPECT_EQ(screen().promptMode, 0u);
  EXPECT_EQ(page(), linesFrom(8, 14));
  faults().clear();
  keys("4 relaunch");
  EXPECT_EQ(screen().uiMode, 5u);
  EXPECT_EQ(readingPosition.topLine, 9);
  EXPECT_EQ(slotBook(3), "alpha");
  EXPECT_EQ(slotLine(3), 8);
}

struct FullDiskAppend {
  const char* name;
  bool storeFromBeforeRecord1;
  std::uint64_t freeSpace;
};

void PrintTo(const FullDiskAppend& fault, std::ostream* out) { *out << fault.name; }

class FullDiskAppends : public FaultTest, public ::testing::WithParamInterface<FullDiskAppend> {};

// A store from before record 1 is rebuilt with records 1 and 2 behind the file's end, which grows
// the file; a new store has them from the start. A disk without room for the growth must not
// cost the store, even when the reader is closed before any later move could write it again.
TEST_P(FullDiskAppends, TheStoreSurvivesWithoutALaterMove) {
  writeLibrary();
  device.launch();
  if (GetParam().storeFromBeforeRecord1) {
    keys("select * 2 4 * 8 back");
    cutToRecord0();
    keys("relaunch select 5");
  } else {
    keys("select 5");
  }
  faults().limitFreeSpace(GetParam().freeSpace);
  keys("* 3 4 * 9");
  keys("relaunch");
  const std::vector<std::uint8_t> file = stateFile();
  EXPECT_TRUE(std::equal(file.end() - 4, file.end(), kRecordStoreMagic));
  EXPECT_EQ(screen().uiMode, 5u);
  EXPECT_EQ(readingPosition.topLine, 9);
  EXPECT_EQ(slotBook(3), "alpha");
  EXPECT_EQ(slotLine(3), 8);
  EXPECT_EQ(slotBook(9), "alpha");
  EXPECT_EQ(slotLine(9), 9);
  if (GetParam().storeFromBeforeRecord1) {
    EXPECT_EQ(slotBook(2), "alpha");
    EXPECT_EQ(slotLine(2), 1);
    EXPECT_EQ(slotLine(8), 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    StateFile, FullDiskAppends,
    ::testing::Values(FullDiskAppend{"FirstBookmarkNoRoom", false, 0},
                      FullDiskAppend{"FirstBookmarkRoomForTenBytes", false, 10},
                      FullDiskAppend{"FirstBookmarkRoomForAllButOneByte", false, 67},
                      FullDiskAppend{"StoreFromBeforeRecord1NoRoom", true, 0},
                      FullDiskAppend{"StoreFromBeforeRecord1RoomForTenBytes", true, 10}),
    [](const ::testing::TestParamInfo<FullDiskAppend>& paramInfo) {
      return std::string(paramInfo.param.name);
    });

struct LaunchReadFault {
  const char* name;
  std::function<void(sim::FaultPlan&)> plan;
  bool lastsTheRun;  // cleared only before the next launch
};

void PrintTo(const LaunchReadFault& fault, std::ostream* out) { *out << fault.name; }

class LaunchReadFaults : public FaultTest, public ::testing::WithParamInterface<LaunchReadFault> {};

// The launch cannot read the store that holds the bookmarks. Until a save can read it, nothing is
// written over it; once one can, the bookmarks it holds are kept.
TEST_P(LaunchReadFaults, CostNoSavedBookmark) {
  writeLibrary();
  device.launch();
  keys("select 5 * 2 4 * 9 back next");
  const std::vector<std::uint8_t> before = stateFile();
  GetParam().plan(faults());
  keys("relaunch");
  EXPECT_EQ(screen().uiMode, 4u);  // nothing to resume from
  if (GetParam().lastsTheRun) {
    keys("select 5 * 3 back");
    EXPECT_EQ(stateFile(), before);
  }
  faults().clear();
  keys("next select 5 5 * 4 4");
  keys("relaunch");
  EXPECT_EQ(screen().uiMode, 5u);
  EXPECT_EQ(readingPosition.topLine, 16);
  EXPECT_EQ(slotBook(2), "alpha");
  EXPECT_EQ(slotLine(2), 8);
  EXPECT_EQ(slotBook(9), "alpha");
  EXPECT_EQ(slotLine(9), 9);
  EXPECT_EQ(slotBook(4), "beta");
  EXPECT_EQ(slotLine(4), 15);
  // A slot saved while the store could not be read is kept over the store's.
  EXPECT_EQ(slotBook(3), GetParam().lastsTheRun ? "alpha" : "");
}

INSTANTIATE_TEST_SUITE_P(
    StateFile, LaunchReadFaults,
    ::testing::Values(
        LaunchReadFault{"TheFirstOpenFails",
                        [](sim::FaultPlan& plan) {
                          plan.failOpens(sim::kStateFileId, {1, 1});
                        },
                        false},
        LaunchReadFault{"TheFirstReadDeliversNothing",
                        [](sim::FaultPlan& plan) {
                          plan.shortenReads(sim::kStateFileId, 0, {1, 1});
                        },
                        false},
        LaunchReadFault{"OpensFailForTheRun",
                        [](sim::FaultPlan& plan) { plan.failOpens(sim::kStateFileId); }, true},
        LaunchReadFault{"ReadsDeliverNothingForTheRun",
                        [](sim::FaultPlan& plan) { plan.shortenReads(sim::kStateFileId, 0); },
                        true},
        LaunchReadFault{"Record0ComesBackShortForTheRun",
                        [](sim::FaultPlan& plan) { plan.shortenReads(sim::kStateFileId, 100); },
                        true}),
    [](const ::testing::TestParamInfo<LaunchReadFault>& paramInfo) {
      return std::string(paramInfo.param.name);
    });

}  // namespace
}  // namespace vexo::test
