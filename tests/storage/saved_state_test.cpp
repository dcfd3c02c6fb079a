#include "storage/saved_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/little_endian.h"
#include "host/applet_state.h"
#include "screens/position_records.h"
#include "screens/reading_position.h"
#include "sim/cpus/native_applet.h"
#include "sim/firmware/firmware.h"
#include "storage/library_scan.h"
#include "storage/record_store.h"
#include "tests/support/temp_folder.h"

namespace vexo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Records written by the tests themselves; the host reads from it.
VEXO_STATE std::uint8_t recordData[320];

std::uint32_t wordAt(const Bytes& bytes, std::size_t at) {
  return common::loadLe32(bytes.data() + at);
}

void setId(std::uint8_t* field, const std::string& id) {
  for (std::int32_t i = 0; i < kBookIdSize; ++i) {
    field[i] = static_cast<std::size_t>(i) < id.size()
                   ? static_cast<std::uint8_t>(id[static_cast<std::size_t>(i)])
                   : 0;
  }
}

std::string idOf(const std::uint8_t* field) {
  const auto* text = reinterpret_cast<const char*>(field);
  return std::string(text, strnlen(text, kBookIdSize));
}

class SavedStateTest : public ::testing::Test {
 protected:
  void SetUp() override { relaunch(); }
  void TearDown() override { EXPECT_EQ(device.files().openHandleCount(), 0u); }

  // Back to the image's initial state, as a fresh launch of the applet starts.
  static void relaunch() {
    sim::NativeApplet().loadImage();
    stateFileId = sim::kStateFileId;
  }
  Bytes stateFile() const { return test::readBytes(folder / "state.rms"); }
  // A record 0 whose first bytes are those of a saved state in the reading screen.
  void writeStateRecord(std::int32_t length, std::int32_t topLine) {
    for (std::uint8_t& byte : recordData) byte = 0xEE;
    SavedState state{};
    state.state = 5;
    setId(state.selectedBookId, "library");
    setId(state.position.bookId, "reading");
    state.position.topLine = topLine;
    for (std::int32_t n = 1; n <= 8; ++n) {
      setId(state.slots[n - 1].bookId, "slot" + std::to_string(n));
      state.slots[n - 1].topLine = n * 10;
    }
    std::memcpy(recordData, &state, static_cast<std::size_t>(length));
    ASSERT_EQ(recordWrite(stateFileId, 0, length, recordData), length);
  }

  test::TempFolder folder;
  sim::Firmware device{folder.path()};
};

TEST_F(SavedStateTest, NoStoreLoadsNothing) {
  EXPECT_FALSE(loadSavedState());
  const SavedState zero{};
  EXPECT_EQ(std::memcmp(&savedState, &zero, sizeof zero), 0);
  EXPECT_FALSE(std::filesystem::exists(folder / "state.rms"));
}

TEST_F(SavedStateTest, AShortRecordFillsOnlyTheStartOfTheState) {
  struct Case {
    std::int32_t length;
    std::int32_t topLine;
    bool positionRead;
    std::int32_t slotsRead;
  };
  const Case cases[] = {
      {16, 7, false, 0},
      {32, std::numeric_limits<std::int32_t>::min(), true, 0},
      {176, std::numeric_limits<std::int32_t>::max(), true, 8},
      {96, 57, true, 3},  // slot 3 ends at offset 96
  };
  for (const Case& c : cases) {
    std::filesystem::remove(folder / "state.rms");
    relaunch();
    writeStateRecord(c.length, c.topLine);
    EXPECT_TRUE(loadSavedState()) << c.length;
    EXPECT_EQ(savedState.state, 5u);
    EXPECT_EQ(idOf(savedState.selectedBookId), "library");
    EXPECT_EQ(idOf(savedState.position.bookId), c.positionRead ? "reading" : "") << c.length;
    EXPECT_EQ(savedState.position.topLine, c.positionRead ? c.topLine : 0) << c.length;
    for (std::int32_t n = 1; n <= kBookmarkSlotCount; ++n) {
      const PositionRecord& slot = *bookmarkSlot(n);
      const bool read = n <= c.slotsRead;
      EXPECT_EQ(idOf(slot.bookId), read ? "slot" + std::to_string(n) : "")
          << c.length << " slot " << n;
      EXPECT_EQ(slot.topLine, read ? n * 10 : 0) << c.length << " slot " << n;
    }
  }
}

TEST_F(SavedStateTest, SavesWriteRecord0WithTheScreenAndTheBook) {
  setId(currentBook.id, "first");
  readingPosition.topLine = 57;
  saveStateLibrary();
  Bytes file = stateFile();
  ASSERT_EQ(file.size(), 4u + 176u + 8u);
  EXPECT_EQ(wordAt(file, 0), 176u | 176u << 16);  // capacity and used
  EXPECT_EQ(wordAt(file, 4), 4u);
  EXPECT_EQ(idOf(&file[4 + 4]), "first");
  EXPECT_EQ(idOf(&file[4 + 16]), "");  // position untouched

  setId(currentBook.id, "second");
  saveStateReading();
  file = stateFile();
  ASSERT_EQ(file.size(), 188u);
  EXPECT_EQ(wordAt(file, 4), 5u);
  EXPECT_EQ(idOf(&file[4 + 4]), "first");  // still the library's book
  EXPECT_EQ(idOf(&file[4 + 16]), "second");
  EXPECT_EQ(wordAt(file, 4 + 28), 57u);
}

TEST_F(SavedStateTest, SavingIntoSlot2FillsOffsets64To79) {
  setId(currentBook.id, "book");
  readingPosition.topLine = 1234;
  bookmarkSlot(2)->spare[0] = 0x77;
  fillPositionRecord(*bookmarkSlot(2));
  saveStateReading();
  const auto* state = reinterpret_cast<const std::uint8_t*>(&savedState);
  EXPECT_EQ(bookmarkSlot(2), reinterpret_cast<const PositionRecord*>(state + 64));
  EXPECT_EQ(idOf(state + 64), "book");
  EXPECT_EQ(state[74], 0x77);  // spare bytes are not touched
  const Bytes file = stateFile();
  EXPECT_EQ(idOf(&file[4 + 64]), "book");
  EXPECT_EQ(wordAt(file, 4 + 76), 1234u);
}

TEST_F(SavedStateTest, SlotsAreNumberedOneToNine) {
  const auto* state = reinterpret_cast<const std::uint8_t*>(&savedState);
  EXPECT_EQ(bookmarkSlot(1), reinterpret_cast<const PositionRecord*>(state + 48));
  EXPECT_EQ(bookmarkSlot(9), reinterpret_cast<const PositionRecord*>(state + 176));
  for (std::int32_t n : {0, -1, 10, std::numeric_limits<std::int32_t>::min()}) {
    EXPECT_EQ(bookmarkSlot(n), nullptr) << n;
  }
}

TEST_F(SavedStateTest, Slot9SurvivesARelaunchInRecord1) {
  setId(currentBook.id, "kept");
  readingPosition.topLine = 4321;
  saveStateLibrary();
  EXPECT_EQ(stateFile().size(), 188u);  // slot 9 empty: no record 1
  fillPositionRecord(*bookmarkSlot(9));
  saveStateReading();

  const Bytes file = stateFile();
  ASSERT_EQ(file.size(), 188u + 4u + 64u);
  EXPECT_EQ(wordAt(file, 180), 64u | 64u << 16);  // record 1 follows record 0
  EXPECT_EQ(wordAt(file, 184), 1u);               // version 1
  EXPECT_EQ(idOf(&file[188]), "kept");
  EXPECT_EQ(wordAt(file, 188 + 12), 4321u);
  EXPECT_TRUE(
      std::all_of(file.begin() + 204, file.begin() + 248, [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(wordAt(file, 248), 0u);  // the trailer still points at record 0
  // Record 0 is exactly the first 176 bytes of the state.
  EXPECT_EQ(std::memcmp(&file[4], &savedState, 176), 0);

  relaunch();
  EXPECT_EQ(bookmarkSlot(9)->topLine, 0);
  ASSERT_TRUE(loadSavedState());
  EXPECT_EQ(idOf(bookmarkSlot(9)->bookId), "kept");
  EXPECT_EQ(bookmarkSlot(9)->topLine, 4321);
  EXPECT_EQ(idOf(savedState.position.bookId), "kept");
}

TEST_F(SavedStateTest, Record1IsWrittenOnlyWhenSlot9Changes) {
  setId(currentBook.id, "a");
  fillPositionRecord(*bookmarkSlot(9));
  saveStateReading();
  // A mark in record 1's reserved bytes shows whether the record is written again.
  Bytes file = stateFile();
  file[230] = 0x42;
  test::writeBytes(folder / "state.rms", file);

  readingPosition.topLine = 99;
  saveStateReading();
  saveStateLibrary();
  EXPECT_EQ(stateFile()[230], 0x42);

  fillPositionRecord(*bookmarkSlot(9));
  saveStateReading();
  file = stateFile();
  EXPECT_EQ(file[230], 0);
  EXPECT_EQ(wordAt(file, 188 + 12), 99u);
  EXPECT_EQ(file.size(), 256u);
}

TEST_F(SavedStateTest, ARecord1OfAnotherFormatIsIgnored) {
  struct Case {
    const char* name;
    std::uint16_t version;
    std::int32_t length;
    bool loaded;
  };
  const Case cases[] = {
      {"version 1", 1, 64, true},       {"version 1, only what it defines", 1, 20, true},
      {"one byte short", 1, 19, false}, {"unknown version", 2, 64, false},
      {"version 0", 0, 64, false},      {"empty", 1, 0, false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(folder / "state.rms");
    relaunch();
    writeStateRecord(176, 3);
    SavedStateExtension extension{};
    extension.version = c.version;
    setId(extension.slot9.bookId, "nine");
    extension.slot9.topLine = 9;
    std::memcpy(recordData, &extension, sizeof extension);
    ASSERT_EQ(recordWrite(stateFileId, 1, c.length, recordData), c.length);
    EXPECT_TRUE(loadSavedState()) << c.name;
    EXPECT_EQ(idOf(bookmarkSlot(9)->bookId), c.loaded ? "nine" : "") << c.name;
    EXPECT_EQ(bookmarkSlot(9)->topLine, c.loaded ? 9 : 0) << c.name;
    EXPECT_EQ(idOf(bookmarkSlot(8)->bookId), "slot8") << c.name;
  }
}

// Readers take only the versions of record 1 they know, and its capacity was fixed when it was
// appended: a record 1 that is not theirs or that cannot hold slot 9 stays as it is, and slot 9
// goes into record 0.
TEST_F(SavedStateTest, ARecord1ThatCannotTakeSlot9IsKeptAndSlot9GoesIntoRecord0) {
  struct Case {
    const char* name;
    std::uint16_t version;
    std::int32_t length;
  };
  const Case cases[] = {
      {"unknown version", 2, 64}, {"version 0", 0, 64}, {"too small", 1, 19}, {"empty", 1, 0}};
  for (const Case& c : cases) {
    std::filesystem::remove(folder / "state.rms");
    relaunch();
    writeStateRecord(176, 3);
    SavedStateExtension extension{};
    extension.version = c.version;
    setId(extension.slot9.bookId, "other");
    std::memset(extension.reserved, 0x5C, sizeof extension.reserved);
    std::memcpy(recordData, &extension, sizeof extension);
    ASSERT_EQ(recordWrite(stateFileId, 1, c.length, recordData), c.length);
    const Bytes before = stateFile();
    ASSERT_TRUE(loadSavedState());

    setId(currentBook.id, "nine");
    readingPosition.topLine = 99;
    fillPositionRecord(*bookmarkSlot(9));
    saveStateReading();
    const Bytes after = stateFile();
    ASSERT_EQ(after.size(), before.size()) << c.name;
    EXPECT_TRUE(std::equal(before.begin() + 180, before.end(), after.begin() + 180)) << c.name;
    EXPECT_EQ(idOf(&after[4 + 32]), "nine") << c.name;  // the spare block of record 0
    EXPECT_EQ(wordAt(after, 4 + 44), 99u) << c.name;

    relaunch();
    ASSERT_TRUE(loadSavedState());
    EXPECT_EQ(idOf(bookmarkSlot(9)->bookId), "nine") << c.name;
    EXPECT_EQ(bookmarkSlot(9)->topLine, 99) << c.name;
    EXPECT_EQ(idOf(bookmarkSlot(8)->bookId), "slot8") << c.name;
  }
}

// Only the first 176 bytes of record 0 belong to the state, however large the record.
TEST_F(SavedStateTest, Record0IsReadAs176BytesOfALargerRecord) {
  SavedState state{};
  state.state = 4;
  setId(state.selectedBookId, "library");
  std::memcpy(recordData, &state, 176);
  for (std::size_t i = 176; i < 300; ++i) recordData[i] = 0xEE;
  ASSERT_EQ(recordWrite(stateFileId, 0, 300, recordData), 300);
  ASSERT_TRUE(loadSavedState());
  EXPECT_EQ(idOf(savedState.selectedBookId), "library");
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&savedState);
  EXPECT_TRUE(std::all_of(bytes + 176, bytes + sizeof(SavedState), [](auto b) { return b == 0; }));

  saveStateLibrary();
  const Bytes file = stateFile();
  ASSERT_EQ(file.size(), 4u + 300u + 8u);
  EXPECT_EQ(wordAt(file, 0), 300u | 176u << 16);  // capacity kept, 176 bytes used
  EXPECT_TRUE(
      std::all_of(file.begin() + 180, file.begin() + 304, [](auto b) { return b == 0xEE; }));
}

TEST_F(SavedStateTest, AStoreFromBeforeRecord1LoadsWithSlot9Empty) {
  writeStateRecord(176, 12);
  const Bytes before = stateFile();
  ASSERT_TRUE(loadSavedState());
  EXPECT_EQ(idOf(bookmarkSlot(9)->bookId), "");
  EXPECT_EQ(bookmarkSlot(9)->topLine, 0);
  saveStateReading();  // slot 9 still empty: record 0 alone is rewritten
  EXPECT_EQ(stateFile().size(), before.size());

  // The store holds bookmarks, so it does not grow: slot 9 goes into record 0.
  setId(currentBook.id, "nine");
  readingPosition.topLine = 9;
  fillPositionRecord(*bookmarkSlot(9));
  saveStateReading();
  EXPECT_EQ(stateFile().size(), before.size());
  relaunch();
  ASSERT_TRUE(loadSavedState());
  EXPECT_EQ(idOf(bookmarkSlot(9)->bookId), "nine");
  EXPECT_EQ(bookmarkSlot(9)->topLine, 9);
  EXPECT_EQ(idOf(bookmarkSlot(8)->bookId), "slot8");
}

}  // namespace
}  // namespace vexo
