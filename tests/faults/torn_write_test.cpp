// Power cuts in the middle of a save: the state file as it is after any number of bytes of the
// last move's writes. Every such file must load into a usable screen, and every bookmark that
// was in the store before the move, and that the move did not change, must load as it was.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "storage/record_store.h"
#include "tests/faults/fault_fixture.h"

namespace vexo::test {
namespace {

using Slots = std::array<PositionRecord, kBookmarkSlotCount>;

Slots currentSlots() {
  Slots slots{};
  for (std::int32_t n = 1; n <= kBookmarkSlotCount; ++n)
    slots[static_cast<std::size_t>(n - 1)] = *bookmarkSlot(n);
  return slots;
}

bool samePosition(const PositionRecord& a, const PositionRecord& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
bool isEmpty(const PositionRecord& slot) { return samePosition(slot, PositionRecord{}); }

class TornWriteTest : public FaultTest {
 protected:
  // Runs `move` with its writes recorded; `before` is the state file it started from.
  void recordMove(const std::string& move) {
    before_ = stateFile();
    kept_ = currentSlots();
    device.files().clearWriteLog();
    device.files().recordWrites(true);
    if (move == "launch") {
      device.launch();
    } else {
      keys(move);
    }
    device.files().recordWrites(false);
    log_ = device.files().writeLog();
    wanted_ = currentSlots();
    ASSERT_EQ(sim::replayWrites(before_, log_, sim::loggedBytes(log_)), stateFile());
  }

  // The first cut after which the file has its final size: before it a write was growing it.
  std::size_t grownAt() const {
    const std::size_t finalSize = sim::replayWrites(before_, log_, sim::loggedBytes(log_)).size();
    for (std::size_t cut = 0;; ++cut) {
      if (sim::replayWrites(before_, log_, cut).size() == finalSize) return cut;
    }
  }

  // Launches on the file cut after `cut` bytes and checks what it loaded; true when every
  // bookmark kept by the move came back.
  bool bookmarksSurvive(std::size_t cut) {
    writeBytes(folder / "state.rms", sim::replayWrites(before_, log_, cut));
    keys("relaunch");
    const std::uint32_t mode = screen().uiMode;
    EXPECT_TRUE(mode == 4u || mode == 5u) << "cut " << cut;
    bool survive = true;
    for (std::size_t n = 0; n < kept_.size(); ++n) {
      if (isEmpty(kept_[n]) || !samePosition(kept_[n], wanted_[n])) continue;
      survive &= samePosition(*bookmarkSlot(static_cast<std::int32_t>(n + 1)), kept_[n]);
    }
    keys("next select 5 # 2 back");  // the screens still work, and save into a store
    const std::vector<std::uint8_t> file = stateFile();
    EXPECT_TRUE(file.size() >= 8 && std::equal(file.end() - 4, file.end(), kRecordStoreMagic))
        << "cut " << cut;
    // Whatever the cut left of record 1, slot 9 is saved somewhere from now on.
    keys("select 4 * 9");
    const PositionRecord slot9 = *bookmarkSlot(9);
    keys("relaunch");
    EXPECT_TRUE(samePosition(*bookmarkSlot(9), slot9)) << "slot 9 lost after cut " << cut;
    return survive;
  }

  std::size_t writtenBytes() const { return sim::loggedBytes(log_); }

 private:
  std::vector<std::uint8_t> before_;
  std::vector<sim::WriteRecord> log_;
  Slots kept_{};
  Slots wanted_{};
};

struct Interruption {
  const char* name;
  const char* setup;  // keys before the move; none: the move is the first launch
  const char* move;
};

void PrintTo(const Interruption& interruption, std::ostream* out) { *out << interruption.name; }

class TornWrites : public TornWriteTest, public ::testing::WithParamInterface<Interruption> {};

TEST_P(TornWrites, EveryCutLoadsAndKeepsTheBookmarksTheMoveDidNotChange) {
  writeLibrary();
  if (*GetParam().setup != '\0') {
    device.launch();
    keys(GetParam().setup);
  }
  recordMove(GetParam().move);
  ASSERT_GT(writtenBytes(), 0u);
  for (std::size_t cut = 0; cut <= writtenBytes(); ++cut) {
    EXPECT_TRUE(bookmarksSurvive(cut))
        << "cut after " << cut << " of " << writtenBytes() << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(
    LastMove, TornWrites,
    ::testing::Values(Interruption{"FirstLaunch", "", "launch"},
                      Interruption{"LibraryMove", "select * 2 back", "next"},
                      Interruption{"PageMove", "select * 2 5 * 9", "5"},
                      Interruption{"FirstBookmarkPutsRecord1InPlace", "select 5", "* 4"},
                      Interruption{"Slot9FirstSaved", "select * 2 5", "* 9"},
                      Interruption{"SaveOverABookmark", "select * 2 5 * 3 5", "* 2"},
                      Interruption{"RestoreFromTheLibrary", "select 5 * 2 5 * 9 back", "# 2"},
                      Interruption{"Relaunch", "select 5 * 2 * 9 5", "relaunch"}),
    [](const ::testing::TestParamInfo<Interruption>& paramInfo) {
      return std::string(paramInfo.param.name);
    });

// A store written before record 1 existed holds bookmarks in record 0 alone. While a write grows
// a file its end is not the store's magic, whatever the order of the writes, so a cut there would
// leave no store: slot 9 goes into record 0 instead, and every cut keeps the bookmarks.
TEST_F(TornWriteTest, AStoreFromBeforeRecord1KeepsItsBookmarksAtEveryCut) {
  writeLibrary();
  device.launch();
  keys("select * 2 5");
  cutToRecord0();
  keys("relaunch");
  ASSERT_EQ(slotBook(2), "alpha");

  recordMove("* 9");
  EXPECT_EQ(grownAt(), 0u);  // the file keeps its size
  for (std::size_t cut = 0; cut <= writtenBytes(); ++cut) {
    EXPECT_TRUE(bookmarksSurvive(cut))
        << "cut after " << cut << " of " << writtenBytes() << " bytes";
  }
}

}  // namespace
}  // namespace vexo::test
