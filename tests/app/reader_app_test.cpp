/*
 * These tests run the applet on a simulated handheld: they write book containers into a folder,
 * launch the device, press keys and compare what follows with fixed values. The evidence comes
 * from the screen contents, the bytes of the state file, the live heap blocks and the trace of
 * calls to the host. Containers have to be written before the launch or relaunch that should find
 * them. Saved values are checked by byte offset, so a change in the layout of the saved state
 * shows up here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "app/reader_app.h"
#include "common/little_endian.h"
#include "render/font.h"
#include "sim/front_ends/png.h"
#include "tests/support/reader_fixture.h"
#include "tests/support/state_copy.h"

namespace vexo::test {
namespace {

using AppTest = ReaderTest;

const TestBook kFirst{"first", "First book", "by Someone", "", "", numberedLines(20)};
const TestBook kSecond{"second", "Second book", "", "", "", numberedLines(20)};

TEST_F(AppTest, FirstLaunchWithoutStoreOpensBookOneAndWritesTheState) {
  writeContainer(folder.path(), 0x1209, {kFirst, kSecond});
  device.launch();
  EXPECT_EQ(screen().uiMode, 4u);
  EXPECT_EQ(screen().bookLines[0], "First book");
  // Records 0, 1 and 2 back to back, then the trailer.
  EXPECT_EQ(stateFile().size(), 180u + 68u + 204u + 8u);
  // Offsets given to savedWord and savedId count from the start of the saved state, which lies 4
  // bytes into the file behind the record header. Word 0 is the mode (4 library, 5 reading) and
  // the selected id follows at 4.
  EXPECT_EQ(savedWord(0), 4u);
  EXPECT_EQ(savedId(4), "first");
}

TEST_F(AppTest, FirstLaunchWithoutBooksShowsTheMessageAndSavesAZeroId) {
  device.launch();
  device.paint();
  EXPECT_FALSE(screen().hasBook);
  EXPECT_EQ(sim::describeScreen(screen()),
            "\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB8 \xD0\xBD\xD0\xB5 "
            "\xD0\xBD\xD0\xB0\xD0\xB9\xD0\xB4\xD0\xB5\xD0\xBD\xD1\x8B\n");
  EXPECT_EQ(savedWord(0), 4u);
  EXPECT_EQ(savedId(4), "");
}

TEST_F(AppTest, SavedReadingStateWhoseBookHasGoneOpensTheLibraryOnTheSavedSelection) {
  writeContainer(folder.path(), 0x1209, {kFirst, kSecond});
  device.launch();
  keys("next select 5");  // library on "second", reading it
  ASSERT_EQ(savedWord(0), 5u);
  // This replaces the container of the same number, so the id "second" leaves 0x1209 and turns up
  // in 0x120A. A search tied to the old file would miss it and not come back in mode 5.
  writeContainer(folder.path(), 0x1209, {kFirst});
  writeContainer(folder.path(), 0x120A, {kSecond});
  device.relaunch();  // "second" is now book 2 in another file: found by id
  EXPECT_EQ(screen().uiMode, 5u);

  keys("back");
  // With the container emptied the saved id matches no book, and the library falls back to the
  // first one left.
  writeContainer(folder.path(), 0x120A, {});
  device.relaunch();
  EXPECT_EQ(screen().uiMode, 4u);
  EXPECT_EQ(screen().bookLines[0], "First book");
}

// The same key code is sent with two event types. Type 0x102 must change neither the screen nor
// the file, while 0x101 moves the selection, which shows that the code itself does something. Both
// return the host handler's result.
TEST_F(AppTest, KeyOfAnIgnoredTypeStillReachesTheHostKeyHandler) {
  writeContainer(folder.path(), 0x1209, {kFirst, kSecond});
  device.launch();
  const std::vector<std::uint8_t> before = stateFile();
  EXPECT_EQ(device.pressKey(5, 0x102), sim::kHostKeyResult);
  EXPECT_EQ(device.lastHostKeyCode(), 5);
  EXPECT_EQ(screen().bookLines[0], "First book");
  EXPECT_EQ(stateFile(), before);
  EXPECT_EQ(device.pressKey(5, 0x101), sim::kHostKeyResult);
  EXPECT_EQ(screen().bookLines[0], "Second book");
}

TEST_F(AppTest, TheHostPaintsItsViewBeforeTheScreenDraws) {
  writeContainer(folder.path(), 0x1209, {kFirst});
  device.launch();
  // Black is none of the three colours checked below, so a pixel that the paint leaves untouched
  // fails.
  device.display().fill(Colour::Black);
  device.paint();
  // The host cleared the view to White, then the library drew its frame on top.
  EXPECT_EQ(device.display().at(50, 80), Colour::White);
  EXPECT_EQ(device.display().at(0, 50), Colour::DarkGrey);
  EXPECT_EQ(device.display().at(95, 50), Colour::LightGrey);
}

TEST_F(AppTest, DestroyStopsTheTimerThenTheHostViewThenFreesTheTables) {
  device.launch();
  device.clearTrace();
  device.destroy();
  const std::vector<std::string>& trace = device.trace();
  // Gives the index of the first entry with the prefix, or trace.size() if there is none. A
  // missing timer stop or host destroy therefore counts as 3 and fails its comparison.
  const auto at = [&](const std::string& prefix) {
    return std::find_if(trace.begin(), trace.end(),
                        [&](const std::string& e) { return e.starts_with(prefix); }) -
           trace.begin();
  };
  ASSERT_EQ(trace.size(), 3u);
  EXPECT_LT(at("timerControl 2"), at("host destroy"));
  EXPECT_LT(at("host destroy"), at("memFree"));
  EXPECT_FALSE(device.viewAlive());
  // Only the ReaderApp is left: the firmware owns it.
  EXPECT_EQ(device.heap().liveBlocks().size(), 1u);
}

// The block holds two tables of 328 bytes, each an 8-byte header and 40 entries of 8 bytes. The
// first stays an exact copy of the host's table; the second is the one the view uses, with its own
// handlers in slots 19, 21 and 26.
TEST_F(AppTest, TablesAreTheHostTableWithThreeHandlersReplaced) {
  device.launch();
  const std::uint8_t* block = handlerTableBlock();
  const std::uint8_t* host =
      static_cast<const std::uint8_t*>(device.memory().span(device.hostViewTable(), 328));
  EXPECT_EQ(0, std::memcmp(block, host, 328));
  const std::uint8_t* app = block + 328;
  for (int slot = 0; slot < 40; ++slot) {
    // Slot 19, for example, starts at 8 + 8 * 19 = 160, with its handler word at 164.
    const std::size_t entry = 8 + 8 * static_cast<std::size_t>(slot);
    const bool replaced = slot == 19 || slot == 21 || slot == 26;
    EXPECT_EQ(std::memcmp(app + entry, host + entry, 4), 0) << slot;  // delta and index stay
    EXPECT_EQ(std::memcmp(app + entry + 4, host + entry + 4, 4) != 0, replaced) << slot;
  }
  EXPECT_EQ(0, std::memcmp(app, host, 8));
  // The view now dispatches through the applet's copy.
  EXPECT_EQ(device.memory().read32(device.app() + 16), device.memory().addressOf(app).value());
}

TEST_F(AppTest, NothingIsWrittenPastTheTableBlock) {
  // A guard pattern right after the block, put there before the applet has the block.
  constexpr std::uint32_t kGuardSize = 64;
  std::vector<std::uint8_t> guard(kGuardSize);
  // The pattern gives 64 different bytes (0xA5, 0xA4, 0xA7 and so on), so a stray fill with one
  // value can't pass for it.
  for (std::uint32_t i = 0; i < kGuardSize; ++i) guard[i] = static_cast<std::uint8_t>(0xA5 ^ i);
  HostWord guardAt = 0;
  device.heap().watchAllocations([&](HostWord block, std::uint32_t size) {
    if (size != kHandlerBlockSize) return;
    guardAt = block + kHandlerBlockSize;
    std::copy(guard.begin(), guard.end(), device.memory().span(guardAt, kGuardSize));
  });
  const auto guardIntact = [&] {
    const std::uint8_t* bytes = device.memory().span(guardAt, kGuardSize);
    return std::equal(guard.begin(), guard.end(), bytes);
  };
  writeContainer(folder.path(), 0x1209, {kFirst, kSecond});
  device.launch();
  // Without this check a changed block size would leave guardAt at 0 and the guard would never
  // have been placed.
  ASSERT_NE(guardAt, 0u);
  EXPECT_TRUE(guardIntact());
  // Nothing else lives there: the guard is no block's bytes.
  for (const auto& [block, size] : device.heap().liveBlocks())
    EXPECT_TRUE(block + size <= guardAt || block >= guardAt + kGuardSize);
  keys("next select 5 * 2 # 2 back # 0");
  EXPECT_TRUE(guardIntact());
  device.destroy();
  EXPECT_TRUE(guardIntact());
}

TEST_F(AppTest, AppEntryStartsUpBeforeItBuildsTheViewAndStartsTheTimerLast) {
  writeContainer(folder.path(), 0x1209, {kFirst, kSecond});
  // The first launch saves the library; the second resumes the book read at line 8.
  for (const char* keysBefore : {"", "next select 5"}) {
    SCOPED_TRACE(keysBefore);
    keys(keysBefore);
    device.destroy();
    // What start-up has done by the time appEntry asks for the ReaderApp.
    bool asked = false;
    sim::ScreenContents screenThen;
    std::vector<std::uint8_t> stateThen;
    // The allocation of the ReaderApp marks the moment between start-up and building the view. The
    // callback takes copies then, to be compared with the finished launch.
    device.heap().watchAllocations([&](HostWord, std::uint32_t size) {
      if (size != kReaderAppSize) return;
      asked = true;
      screenThen = screen();
      stateThen = stateFile();
    });
    device.clearTrace();
    device.launch();
    // The callback refers to locals of this loop pass, so it has to be removed before they go out
    // of scope.
    device.heap().watchAllocations(nullptr);
    ASSERT_TRUE(asked);
    EXPECT_NE(screenThen.uiMode, 0u);
    EXPECT_EQ(screenThen.uiMode, screen().uiMode);
    EXPECT_EQ(screenThen.pageLines, screen().pageLines);
    EXPECT_EQ(screenThen.bookLines, screen().bookLines);
    EXPECT_FALSE(stateThen.empty());
    EXPECT_EQ(stateThen, stateFile());
    const std::vector<std::string> expected = {"memAlloc 112", "viewConstruct", "memAlloc 664",
                                               "timerInit", "timerStart 30 1"};
    const std::vector<std::string>& trace = device.trace();
    ASSERT_EQ(trace.size(), expected.size()) << ::testing::PrintToString(trace);
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_TRUE(trace[i].starts_with(expected[i])) << i << ": " << trace[i];
  }
  EXPECT_EQ(page(), linesFrom(8, 14));
}

TEST_F(AppTest, ListenerTableTurnsTheListenerBackIntoTheApp) {
  device.launch();
  const std::uint8_t* table = listenerTableBytes();
  // Read as little-endian fields: the offset 76 of the listener in the app, a zero word, then a
  // 16-bit delta of 0xFFB4, which is -76, and a 16-bit index of 0. Adding the delta to the
  // listener's address, app + 76, gives the app again.
  const std::uint8_t header[] = {76, 0, 0, 0, 0, 0, 0, 0, 0xB4, 0xFF, 0, 0};
  EXPECT_EQ(0, std::memcmp(table, header, sizeof header));
  EXPECT_EQ(table[16], 0xB4);
  EXPECT_EQ(table[17], 0xFF);
  EXPECT_EQ(table[18], 0);
  EXPECT_EQ(table[19], 0);
  // The handler word follows the delta and index in each entry: at 12 for the entry at 8, at 20
  // for the entry at 16.
  const HostWord tick = common::loadLe32(table + 12);
  const HostWord destroy = common::loadLe32(table + 20);
  EXPECT_EQ(tick, codeAddressOf(onTick));
  EXPECT_EQ(destroy, codeAddressOf(onDestroy));
  EXPECT_EQ(device.memory().read32(device.app() + 76), device.memory().addressOf(table).value());
}

TEST_F(AppTest, EveryTickInvalidatesAndRearmsTheTimer) {
  device.launch();
  EXPECT_NE(std::find(device.trace().begin(), device.trace().end(), "timerStart 30 1"),
            device.trace().end());
  device.paint();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(device.timerArmed());
    // Read before the tick, which sets the next due time. A timer due at 30 fires with the clock
    // at 30 and is next due at 60.
    const std::uint64_t due = device.timerDue();
    EXPECT_TRUE(device.tick());
    EXPECT_EQ(device.now(), due);
    EXPECT_EQ(device.timerDue(), due + 30);
  }
}

TEST_F(AppTest, WithoutALaunchContextTheDefaultOneServesStartUpAndTheView) {
  writeContainer(folder.path(), 0x1209, {kFirst});
  device.clearTrace();
  device.launch(false);
  const std::vector<std::string>& trace = device.trace();
  // One count shows that start-up and the view share a single default context instead of fetching
  // it twice.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "defaultLaunchContext"), 1);
  EXPECT_EQ(savedId(4), "first");  // the data file named by the default context was written
}

TEST_F(AppTest, KeysNeverDrawAndPaintsReadNoFile) {
  writeContainer(folder.path(), 0x1209, {kFirst, kSecond});
  device.launch();
  keys("next select 5 5 4 1 6 3 * 2 # 1 back prev");
  EXPECT_EQ(device.strayDrawCalls(), 0u);
  const std::uint64_t read = device.bytesRead();
  device.paint();
  device.paint();
  EXPECT_EQ(device.bytesRead(), read);
}

TEST_F(AppTest, TheStateFileHoldsExactlyTheSavedStateAfterAFewMoves) {
  writeContainer(folder.path(), 0x1209, {kFirst, kSecond});
  device.launch();
  keys("next select 5 * 2 4");
  std::vector<std::uint8_t> expected(180 + 68 + 204 + 8, 0);
  const auto put = [&](std::size_t at, const std::string& bytes) {
    std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<long>(at));
  };
  const auto putWord = [&](std::size_t at, std::uint32_t value) {
    common::storeLe32(expected.data() + at, value);
  };
  put(0, std::string("\xB0\x00\xB0\x00", 4));  // capacity and used: 176
  putWord(4 + 0, 5);                           // reading
  put(4 + 4, "second");                        // the book selected in the library
  put(4 + 14, std::string("\x05\x00", 2));     // the mark of the fifth save since the first
  put(4 + 16, "second");                       // the reading position: line 9
  putWord(4 + 28, 9);
  // A bookmark takes 16 bytes, the id and then the line at +12. Slots begin at 32, so slot 2 is at
  // 32 + 2 * 16 = 64. Slots 0 to 8 end at 176, the end of this record, which is why slot 9 has a
  // record of its own.
  put(4 + 64, "second");  // bookmark slot 2: line 8
  putWord(4 + 76, 8);
  // Record 1, put in place with the store: slot 9 still empty.
  put(180, std::string("\x40\x00\x40\x00\x01\x00", 6));
  // Record 2: the copy of the last save, the whole state with slot 9.
  put(248, std::string("\xC8\x00\xC8\x00", 4));
  SavedState state{};
  // The state is taken from the bytes put together above, so this has to come after all the writes
  // to record 0.
  std::memcpy(&state, expected.data() + 4, 176);
  const std::vector<std::uint8_t> copy = stateCopyRecord(state, 5);
  std::copy(copy.begin(), copy.end(), expected.begin() + 252);
  putWord(452, 0);  // directoryOffset
  put(456, std::string("\x7F\x41\x5A\x53", 4));
  EXPECT_EQ(stateFile(), expected);
}

TEST_F(AppTest, ARelaunchStartsFromTheImagesInitialState) {
  writeContainer(folder.path(), 0x1209, {kFirst});
  device.launch();
  keys("#");
  ASSERT_EQ(screen().promptMode, 2u);
  // Changes the applet's state from outside; if it outlived the relaunch, the lines counted below
  // would have no Black pixel.
  setTextColour(Colour::White);
  device.relaunch();
  EXPECT_EQ(screen().promptMode, 0u);
  device.paint();
  // The information lines are Black again: the text colour was reset with everything else.
  int black = 0;
  for (int y = 20; y < 33; ++y) {
    for (int x = 0; x < sim::kDisplayWidth; ++x)
      black += device.display().at(x, y) == Colour::Black;
  }
  EXPECT_GT(black, 0);
  // The ReaderApp and the handler tables; a block left over from the first launch would make it
  // more.
  EXPECT_EQ(device.heap().liveBlocks().size(), 2u);
}

}  // namespace
}  // namespace vexo::test
