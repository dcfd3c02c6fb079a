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
#include "tests/support/state_copy.h"
#include "tests/support/temp_folder.h"

namespace vexo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Records written by the tests themselves; the host reads from it.
VEXO_STATE std::uint8_t recordData[320];

// Record 0's data starts behind its 4-byte header, so offset n of the state is read at 4 + n of
// the file.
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

// Records 0, 1 and 2 of a store the applet made, and the trailer.
constexpr std::size_t kNewStoreSize = 180 + 68 + 204 + 8;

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
  // Record n as recordRead delivers it.
  static Bytes recordBytes(std::int32_t n) {
    const std::int32_t length = recordRead(stateFileId, n, sizeof recordData, recordData);
    return length < 0 ? Bytes{} : Bytes(recordData, recordData + length);
  }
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
  // The state word and the selected id lie in offsets 0 to 15, the position in 16 to 31, and slot
  // n starts at 48 + 16 * (n - 1). A length of 16 therefore ends before the position, 96 after
  // slot 3 and 176 after slot 8. The extreme topLine values must come back unchanged.
  const Case cases[] = {
      {16, 7, false, 0},
      {32, std::numeric_limits<std::int32_t>::min(), true, 0},
      {176, std::numeric_limits<std::int32_t>::max(), true, 8},
      {96, 57, true, 3},  // slot 3 ends at offset 96
  };
  for (const Case& c : cases) {
    // A record keeps the capacity of its first write, so without a new file the 32-byte record
    // would be cut to the 16 bytes of the case before.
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
  ASSERT_EQ(file.size(), kNewStoreSize);
  EXPECT_EQ(wordAt(file, 0), 176u | 176u << 16);  // capacity and used
  EXPECT_EQ(wordAt(file, 4), 4u);
  EXPECT_EQ(idOf(&file[4 + 4]), "first");
  EXPECT_EQ(idOf(&file[4 + 16]), "");  // position untouched

  setId(currentBook.id, "second");
  saveStateReading();
  file = stateFile();
  ASSERT_EQ(file.size(), kNewStoreSize);
  EXPECT_EQ(wordAt(file, 4), 5u);
  EXPECT_EQ(idOf(&file[4 + 4]), "first");  // still the library's book
  EXPECT_EQ(idOf(&file[4 + 16]), "second");
  EXPECT_EQ(wordAt(file, 4 + 28), 57u);
}

TEST_F(SavedStateTest, SavingIntoSlot2FillsOffsets64To79) {
  setId(currentBook.id, "book");
  readingPosition.topLine = 1234;
  // A marker at 64 + 10 = 74, between the ten id bytes and topLine. It shows that filling the
  // record sets those two fields and does not clear the whole 16 bytes.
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
  // Slot 9 starts at 48 + 8 * 16 = 176, the first byte behind those that record 0 is saved from,
  // which is why it needs a place of its own in the file.
  EXPECT_EQ(bookmarkSlot(9), reinterpret_cast<const PositionRecord*>(state + 176));
  for (std::int32_t n : {0, -1, 10, std::numeric_limits<std::int32_t>::min()}) {
    EXPECT_EQ(bookmarkSlot(n), nullptr) << n;
  }
}

TEST_F(SavedStateTest, Slot9SurvivesARelaunchInRecord1) {
  setId(currentBook.id, "kept");
  readingPosition.topLine = 4321;
  saveStateLibrary();
  EXPECT_EQ(stateFile().size(), kNewStoreSize);  // slot 9 empty, its record in place
  fillPositionRecord(*bookmarkSlot(9));
  saveStateReading();

  const Bytes file = stateFile();
  ASSERT_EQ(file.size(), kNewStoreSize);
  EXPECT_EQ(wordAt(file, 180), 64u | 64u << 16);  // record 1 follows record 0
  EXPECT_EQ(wordAt(file, 184), 1u);               // version 1
  EXPECT_EQ(idOf(&file[188]), "kept");
  EXPECT_EQ(wordAt(file, 188 + 12), 4321u);
  EXPECT_TRUE(
      std::all_of(file.begin() + 204, file.begin() + 248, [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(wordAt(file, 248), 200u | 200u << 16);  // record 2, the copy, follows record 1
  EXPECT_EQ(wordAt(file, kNewStoreSize - 8), 0u);   // the trailer still points at record 0
  // Record 0 is exactly the first 176 bytes of the state.
  EXPECT_EQ(std::memcmp(&file[4], &savedState, 176), 0);

  relaunch();
  EXPECT_EQ(bookmarkSlot(9)->topLine, 0);
  ASSERT_TRUE(loadSavedState());
  EXPECT_EQ(idOf(bookmarkSlot(9)->bookId), "kept");
  EXPECT_EQ(bookmarkSlot(9)->topLine, 4321);
  EXPECT_EQ(idOf(savedState.position.bookId), "kept");
}

// A store made while a slot of record 0 holds a bookmark is record 0 alone, slot 9 in its spare
// block: a cut while the file grows by records 1 and 2 would lose that bookmark with them.
// Slot 9 alone goes into record 1.
TEST_F(SavedStateTest, ANewStoreHasNoRecord1WhileRecord0HoldsABookmark) {
  for (std::int32_t n = 0; n <= kBookmarkSlotCount; ++n) {  // 0: no bookmark
    std::filesystem::remove(folder / "state.rms");
    relaunch();
    setId(currentBook.id, "book");
    readingPosition.topLine = 100 + n;
    if (n > 0) fillPositionRecord(*bookmarkSlot(n));
    saveStateReading();
    const bool inRecord0 = n >= 1 && n <= 8;
    EXPECT_EQ(recordCount(stateFileId), inRecord0 ? 1 : 3) << "slot " << n;
    EXPECT_EQ(stateFile().size(), inRecord0 ? 180 + 8 : kNewStoreSize) << "slot " << n;

    relaunch();
    ASSERT_TRUE(loadSavedState()) << "slot " << n;
    for (std::int32_t slot = 1; slot <= kBookmarkSlotCount; ++slot) {
      EXPECT_EQ(idOf(bookmarkSlot(slot)->bookId), slot == n ? "book" : "") << n << ", " << slot;
      EXPECT_EQ(bookmarkSlot(slot)->topLine, slot == n ? 100 + n : 0) << n << ", " << slot;
    }
  }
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
  EXPECT_EQ(file.size(), kNewStoreSize);
}

TEST_F(SavedStateTest, ARecord1OfAnotherFormatIsIgnored) {
  struct Case {
    const char* name;
    std::uint16_t version;
    std::int32_t length;
    bool loaded;
  };
  // The version and slot 9 take 4 + 16 = 20 bytes, so 20 is enough and 19 is not; the reserved
  // bytes behind them may be missing. An unusable record 1 costs slot 9 and nothing else: the load
  // still succeeds.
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
    const Bytes record1 = recordBytes(1);
    ASSERT_TRUE(loadSavedState());

    setId(currentBook.id, "nine");
    readingPosition.topLine = 99;
    fillPositionRecord(*bookmarkSlot(9));
    saveStateReading();
    // Rebuilt behind the old store, which stays in front as it was, with a record 2.
    const Bytes after = stateFile();
    ASSERT_GT(after.size(), before.size()) << c.name;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << c.name;
    EXPECT_EQ(recordCount(stateFileId), 3) << c.name;
    EXPECT_EQ(recordBytes(1), record1) << c.name;
    const Bytes record0 = recordBytes(0);
    EXPECT_EQ(idOf(&record0[32]), "nine") << c.name;  // the spare block of record 0
    EXPECT_EQ(wordAt(record0, 44), 99u) << c.name;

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
  std::uint32_t position = 0;
  std::uint16_t capacity = 0;
  std::uint16_t used = 0;
  ASSERT_EQ(recordLocate(stateFileId, 0, &position, &capacity, &used, nullptr),
            LocateResult::Found);
  EXPECT_EQ(capacity, 300);  // kept through the rebuild that put records 1 and 2 behind it
  EXPECT_EQ(used, 176);
  EXPECT_EQ(recordCount(stateFileId), 3);
  const Bytes file = stateFile();
  const auto data = file.begin() + position + 4;
  EXPECT_TRUE(std::all_of(data + 176, data + 300, [](auto b) { return b == 0xEE; }));
}

// Such a store holds its bookmarks in record 0 alone. Its first save rebuilds it behind its end
// with records 1 and 2, the old store kept in front as it was; from then on it keeps its size,
// and slot 9 lives in record 1.
TEST_F(SavedStateTest, AStoreFromBeforeRecord1LoadsWithSlot9Empty) {
  writeStateRecord(176, 12);
  const Bytes before = stateFile();
  ASSERT_TRUE(loadSavedState());
  EXPECT_EQ(idOf(bookmarkSlot(9)->bookId), "");
  EXPECT_EQ(bookmarkSlot(9)->topLine, 0);
  saveStateReading();
  const Bytes rebuilt = stateFile();
  ASSERT_GT(rebuilt.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), rebuilt.begin()));
  EXPECT_EQ(recordCount(stateFileId), 3);

  setId(currentBook.id, "nine");
  readingPosition.topLine = 9;
  fillPositionRecord(*bookmarkSlot(9));
  saveStateReading();
  EXPECT_EQ(stateFile().size(), rebuilt.size());
  EXPECT_EQ(idOf(&recordBytes(1)[4]), "nine");
  relaunch();
  ASSERT_TRUE(loadSavedState());
  EXPECT_EQ(idOf(bookmarkSlot(9)->bookId), "nine");
  EXPECT_EQ(bookmarkSlot(9)->topLine, 9);
  EXPECT_EQ(idOf(bookmarkSlot(8)->bookId), "slot8");
}

// Record 0 written with less room than the state takes, or whose header lost a bit (176 becomes
// 48, 144 or 160): the first save rebuilds the store behind the old one with a record 0 that
// holds the whole state, keeping what each record held, and every bookmark saved since survives
// a relaunch. So with record 2 in place or not.
TEST_F(SavedStateTest, ARecord0TooSmallForTheStateIsRebuiltToHoldItAll) {
  struct Case {
    std::int32_t capacity;
    bool withCopy;
  };
  const Case cases[] = {{89, false},  {48, false}, {144, false},
                        {175, false}, {89, true},  {160, true}};
  for (const Case& c : cases) {
    const std::int32_t capacity = c.capacity;
    std::filesystem::remove(folder / "state.rms");
    relaunch();
    writeStateRecord(capacity, 3);
    SavedStateExtension extension{};
    extension.version = kExtensionVersion;
    setId(extension.slot9.bookId, "nine");
    extension.slot9.topLine = 9;
    std::memcpy(recordData, &extension, sizeof extension);
    ASSERT_EQ(recordWrite(stateFileId, 1, kExtensionRecordSize, recordData), kExtensionRecordSize);
    if (c.withCopy) {  // the copy of an earlier save, not ahead of record 0
      const Bytes copy = test::stateCopyRecord(SavedState{}, 0);
      std::copy(copy.begin(), copy.end(), recordData);
      ASSERT_EQ(recordWrite(stateFileId, 2, kCopyRecordSize, recordData), kCopyRecordSize);
    }
    const Bytes before = stateFile();
    const Bytes record0 = recordBytes(0);
    const Bytes record1 = recordBytes(1);
    ASSERT_TRUE(loadSavedState());

    for (std::int32_t n = 1; n <= kBookmarkSlotCount; ++n) {
      setId(currentBook.id, "mark" + std::to_string(n));
      readingPosition.topLine = 100 + n;
      fillPositionRecord(*bookmarkSlot(n));
      saveStateReading();
      if (n == 1) {
        const Bytes rebuilt = stateFile();
        ASSERT_GT(rebuilt.size(), before.size()) << capacity;
        EXPECT_TRUE(std::equal(before.begin(), before.end(), rebuilt.begin())) << capacity;
        std::uint16_t room = 0;
        ASSERT_EQ(recordLocate(stateFileId, 0, nullptr, &room, nullptr, nullptr),
                  LocateResult::Found);
        EXPECT_GE(room, kStateRecordSize) << capacity;
        EXPECT_EQ(recordBytes(1), record1) << capacity;
        const auto* state = reinterpret_cast<const std::uint8_t*>(&savedState);
        EXPECT_EQ(recordBytes(0), Bytes(state, state + kStateRecordSize)) << capacity;
        // Behind slot 1, what record 0 held.
        const std::size_t slot2 = std::min<std::size_t>(64, record0.size());
        EXPECT_TRUE(
            std::equal(record0.begin() + static_cast<long>(slot2), record0.end(), state + slot2))
            << capacity;
      }
    }
    relaunch();
    ASSERT_TRUE(loadSavedState()) << capacity;
    for (std::int32_t n = 1; n <= kBookmarkSlotCount; ++n) {
      EXPECT_EQ(idOf(bookmarkSlot(n)->bookId), "mark" + std::to_string(n)) << capacity;
      EXPECT_EQ(bookmarkSlot(n)->topLine, 100 + n) << capacity << " slot " << n;
    }
    EXPECT_EQ(idOf(savedState.position.bookId), "mark9") << capacity;
    EXPECT_EQ(savedState.position.topLine, 109) << capacity;
    EXPECT_EQ(idOf(savedState.selectedBookId), "library") << capacity;
  }
}

// A save writes a copy of the whole state into record 2 before records 0 and 1, and record 0's
// mark last. A launch loads the copy only when its mark is one ahead of record 0's and its
// checksum holds: the save it copies did not finish. Otherwise records 0 and 1 hold the last
// save, also when a reader that does not know the copy has saved into them since, keeping the
// mark it found.
TEST_F(SavedStateTest, TheCopyLoadsOnlyWhenItsSaveDidNotFinish) {
  struct Case {
    const char* name;
    std::uint16_t record0Mark;
    std::uint16_t copyMark;
    std::uint16_t version;
    std::int32_t length;
    bool checksumHolds;
    bool loadsCopy;
  };
  const Case cases[] = {
      {"one ahead", 7, 8, 1, 200, true, true},
      {"one ahead across the wrap", 0xFFFF, 0, 1, 200, true, true},
      {"the same mark", 7, 7, 1, 200, true, false},
      {"two ahead", 7, 9, 1, 200, true, false},
      {"behind", 7, 6, 1, 200, true, false},
      {"a failing checksum", 7, 8, 1, 200, false, false},
      {"another version", 7, 8, 2, 200, true, false},
      {"one byte short", 7, 8, 1, 199, true, false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(folder / "state.rms");
    relaunch();
    SavedState inRecords{};
    inRecords.state = 4;
    setId(inRecords.selectedBookId, "records");
    inRecords.saveMark = c.record0Mark;
    setId(inRecords.slots[2].bookId, "three");
    std::memcpy(recordData, &inRecords, 176);
    ASSERT_EQ(recordWrite(stateFileId, 0, 176, recordData), 176);
    SavedStateExtension extension{};
    extension.version = kExtensionVersion;
    setId(extension.slot9.bookId, "nine");
    inRecords.slots[8] = extension.slot9;
    std::memcpy(recordData, &extension, sizeof extension);
    ASSERT_EQ(recordWrite(stateFileId, 1, 64, recordData), 64);
    SavedState inCopy{};
    inCopy.state = 5;
    setId(inCopy.selectedBookId, "copy");
    inCopy.saveMark = c.copyMark;
    setId(inCopy.position.bookId, "copy");
    inCopy.position.topLine = 42;
    setId(inCopy.slots[2].bookId, "copy3");
    setId(inCopy.slots[8].bookId, "copy9");
    Bytes copy = test::stateCopyRecord(inCopy, c.copyMark);
    copy[0] = static_cast<std::uint8_t>(c.version);
    if (!c.checksumHolds) copy[4] ^= 0x01;
    std::copy(copy.begin(), copy.end(), recordData);
    ASSERT_EQ(recordWrite(stateFileId, 2, c.length, recordData), c.length);

    ASSERT_TRUE(loadSavedState()) << c.name;
    const SavedState& wanted = c.loadsCopy ? inCopy : inRecords;
    EXPECT_EQ(std::memcmp(&savedState, &wanted, sizeof wanted), 0) << c.name;
  }
}

}  // namespace
}  // namespace vexo
