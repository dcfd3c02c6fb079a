// Power cuts in the middle of a save: the state file as it is after any number of bytes of the
// last move's writes. Every such file must load into a usable screen, every bookmark that was in
// the store before the move, and that the move did not change, must load as it was, and each
// slot and the reading position must load as before the move or as after it.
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

// What a launch loads: the slots and the reading position.
struct Loaded {
  Slots slots{};
  PositionRecord position{};
};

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
  std::vector<std::uint8_t> cutFile(std::size_t cut) const {
    return sim::replayWrites(before_, log_, cut);
  }
  const std::vector<std::uint8_t>& fileBefore() const { return before_; }

  Loaded loadedFrom(const std::vector<std::uint8_t>& file) {
    writeBytes(folder / "state.rms", file);
    keys("relaunch");
    return {currentSlots(), savedState.position};
  }

  // Launches on the file after every cut of the move's writes; each slot and the position must
  // load as before the move or as after it. Reports how many of them did not.
  std::size_t sweepCuts() {
    const Loaded old = loadedFrom(before_);
    const Loaded wanted = loadedFrom(cutFile(writtenBytes()));
    std::size_t tornSlots = 0;
    std::size_t tornPositions = 0;
    for (std::size_t cut = 0; cut <= writtenBytes(); ++cut) {
      const Loaded loaded = loadedFrom(cutFile(cut));
      for (std::size_t n = 0; n < loaded.slots.size(); ++n) {
        const bool oldOrNew = samePosition(loaded.slots[n], old.slots[n]) ||
                              samePosition(loaded.slots[n], wanted.slots[n]);
        EXPECT_TRUE(oldOrNew) << "slot " << n + 1 << " after a cut at byte " << cut;
        tornSlots += oldOrNew ? 0 : 1;
      }
      const bool oldOrNew = samePosition(loaded.position, old.position) ||
                            samePosition(loaded.position, wanted.position);
      EXPECT_TRUE(oldOrNew) << "the position after a cut at byte " << cut;
      tornPositions += oldOrNew ? 0 : 1;
    }
    EXPECT_EQ(tornSlots + tornPositions, 0u)
        << tornSlots << " slots and " << tornPositions << " positions neither old nor new in "
        << writtenBytes() + 1 << " cuts";
    return tornSlots + tornPositions;
  }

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
// a file its end is not the store's magic, whatever the order of the writes, so the launch that
// gives it records 1 and 2 rebuilds it behind its end, which every cut leaves old or new; from
// then on saves keep the file's size.
TEST_F(TornWriteTest, AStoreFromBeforeRecord1KeepsItsBookmarksAtEveryCut) {
  writeLibrary();
  device.launch();
  keys("select * 2 5");
  cutToRecord0();

  recordMove("relaunch");
  EXPECT_GT(grownAt(), 0u);
  for (std::size_t cut = 0; cut <= writtenBytes(); ++cut) {
    EXPECT_TRUE(bookmarksSurvive(cut))
        << "cut after " << cut << " of " << writtenBytes() << " bytes";
  }
  writeBytes(folder / "state.rms", cutFile(writtenBytes()));
  keys("relaunch");
  ASSERT_EQ(slotBook(2), "alpha");

  recordMove("* 9");
  EXPECT_EQ(grownAt(), 0u);  // the file keeps its size
  for (std::size_t cut = 0; cut <= writtenBytes(); ++cut) {
    EXPECT_TRUE(bookmarksSurvive(cut))
        << "cut after " << cut << " of " << writtenBytes() << " bytes";
  }
}

// How the state file is made before the move.
enum class StoreBefore {
  AsSaved,
  FromBeforeRecord1,  // cut back to record 0
  Record0Of89Bytes,   // record 0 too small for the state, record 1 behind it, no record 2
  ForeignRecord1,     // record 1 of another version: slot 9 lives in record 0's spare block
};

struct CutMove {
  const char* name;
  const char* setup;  // keys before the move; none: the move is the first launch
  StoreBefore store;
  const char* move;
};

void PrintTo(const CutMove& move, std::ostream* out) { *out << move.name; }

class CutsOfAMove : public TornWriteTest, public ::testing::WithParamInterface<CutMove> {
 protected:
  void markRecord1Foreign() {
    std::vector<std::uint8_t> file = stateFile();
    const std::uint32_t record0 = common::loadLe32(file.data() + file.size() - 8);
    file.at(record0 + 4 + kStateRecordSize + 4) = 2;  // record 1's version
    writeBytes(folder / "state.rms", file);
  }

  // Record 0 cut to 89 bytes of capacity, record 1 as saved behind it.
  void shrinkRecord0() {
    const std::vector<std::uint8_t> file = stateFile();
    const std::uint32_t record0 = common::loadLe32(file.data() + file.size() - 8);
    const std::size_t record1 = record0 + 4 + kStateRecordSize;
    std::vector<std::uint8_t> shrunk = {89, 0, 89, 0};
    shrunk.insert(shrunk.end(), file.begin() + record0 + 4, file.begin() + record0 + 4 + 89);
    shrunk.insert(shrunk.end(), file.begin() + static_cast<long>(record1),
                  file.begin() + static_cast<long>(record1) + 4 + kExtensionRecordSize);
    shrunk.insert(shrunk.end(), {0, 0, 0, 0, 0x7F, 0x41, 0x5A, 0x53});
    writeBytes(folder / "state.rms", shrunk);
  }
};

TEST_P(CutsOfAMove, LeaveEachSlotAndThePositionAsBeforeOrAfter) {
  const CutMove& move = GetParam();
  writeLibrary();
  if (*move.setup != '\0') {
    device.launch();
    keys(move.setup);
  }
  if (move.store == StoreBefore::FromBeforeRecord1) cutToRecord0();
  if (move.store == StoreBefore::Record0Of89Bytes) shrinkRecord0();
  if (move.store == StoreBefore::ForeignRecord1) markRecord1Foreign();
  // The store is met at a launch, as it would be.
  if (move.store != StoreBefore::AsSaved && std::string(move.move) != "relaunch") keys("relaunch");
  recordMove(move.move);
  ASSERT_GT(writtenBytes(), 0u);
  sweepCuts();
}

// Every slot saved over a bookmark of the other book, and the moves that write the position.
constexpr const char* kNineBookmarks =
    "select * 1 5 * 2 5 * 3 5 * 4 4 * 5 4 * 6 1 * 7 1 * 8 5 * 9 back next select 5";

INSTANTIATE_TEST_SUITE_P(
    Moves, CutsOfAMove,
    ::testing::Values(
        CutMove{"FirstLaunch", "", StoreBefore::AsSaved, "launch"},
        CutMove{"LibraryMove", "select * 2 back", StoreBefore::AsSaved, "next"},
        CutMove{"OpenAnotherBook", "select * 2 back next", StoreBefore::AsSaved, "select"},
        CutMove{"PageDown", "select * 2 5 * 9", StoreBefore::AsSaved, "5"},
        CutMove{"ToTheEnd", "select * 2 5", StoreBefore::AsSaved, "6"},
        CutMove{"BackToTheLibrary", "select 5 * 2 5", StoreBefore::AsSaved, "back"},
        CutMove{"FirstBookmark", "select 5", StoreBefore::AsSaved, "* 4"},
        CutMove{"SaveOverSlot1", kNineBookmarks, StoreBefore::AsSaved, "* 1"},
        CutMove{"SaveOverSlot2", kNineBookmarks, StoreBefore::AsSaved, "* 2"},
        CutMove{"SaveOverSlot3", kNineBookmarks, StoreBefore::AsSaved, "* 3"},
        CutMove{"SaveOverSlot4", kNineBookmarks, StoreBefore::AsSaved, "* 4"},
        CutMove{"SaveOverSlot5", kNineBookmarks, StoreBefore::AsSaved, "* 5"},
        CutMove{"SaveOverSlot6", kNineBookmarks, StoreBefore::AsSaved, "* 6"},
        CutMove{"SaveOverSlot7", kNineBookmarks, StoreBefore::AsSaved, "* 7"},
        CutMove{"SaveOverSlot8", kNineBookmarks, StoreBefore::AsSaved, "* 8"},
        CutMove{"SaveOverSlot9", kNineBookmarks, StoreBefore::AsSaved, "* 9"},
        CutMove{"RestoreWhileReading", kNineBookmarks, StoreBefore::AsSaved, "# 2"},
        CutMove{"RestoreFromTheLibrary", "select 5 * 2 5 * 9 back next", StoreBefore::AsSaved,
                "# 2"},
        CutMove{"Relaunch", "select 5 * 2 * 9 5", StoreBefore::AsSaved, "relaunch"},
        CutMove{"SaveOverSlot9InRecord0", kNineBookmarks, StoreBefore::ForeignRecord1, "* 9"},
        CutMove{"LaunchOnAStoreFromBeforeRecord1", kNineBookmarks, StoreBefore::FromBeforeRecord1,
                "relaunch"},
        CutMove{"LaunchOnARecord0TooSmall", kNineBookmarks, StoreBefore::Record0Of89Bytes,
                "relaunch"}),
    [](const ::testing::TestParamInfo<CutMove>& paramInfo) {
      return std::string(paramInfo.param.name);
    });

// The launch after a cut loads the copy of the save that did not finish, and must write it into
// records 0 and 1 before it writes a save of its own over the copy: here the book being read is
// gone, so the launch saves the library screen. Cut too, it leaves each slot and the position as
// the first cut left them or as it saved them.
TEST_F(TornWriteTest, TheLaunchAfterACutIsCutSafeToo) {
  writeLibrary();
  device.launch();
  keys(kNineBookmarks);
  keys("5");
  recordMove("* 9");
  std::vector<std::vector<std::uint8_t>> cutOnce;
  for (std::size_t cut = 0; cut <= writtenBytes(); cut += 11) cutOnce.push_back(cutFile(cut));
  writeContainer(folder.path(), kLibraryFile, {{"alpha", "Alpha", "", "", "", numberedLines(60)}});
  for (const std::vector<std::uint8_t>& file : cutOnce) {
    writeBytes(folder / "state.rms", file);
    recordMove("relaunch");
    if (sweepCuts() > 0) break;
  }
}

// The host does not report a failed write. When it drops the writes of a save into record 0, the
// copy is the only whole state in the store, and the next save must not write over it before
// records 0 and 1 hold it: every cut of that save leaves each slot and the position as the store
// held them or as the save wanted them.
TEST_F(TornWriteTest, LostWritesThenACutLoseNothing) {
  writeLibrary();
  device.launch();
  keys(kNineBookmarks);
  faults().failWrites(sim::kStateFileId, {2, 2});  // the copy lands, record 0 does not
  keys("* 3");
  faults().clear();
  recordMove("5");
  sweepCuts();
}

}  // namespace
}  // namespace vexo::test
