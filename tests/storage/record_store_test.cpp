/*
 * Checks a store of numbered records against exact file bytes: stores are built in memory, put on
 * disk, used through the record functions, then read back whole and compared. A record is a 4-byte
 * header, capacity then used length, followed by as many data bytes as the capacity; an 8-byte
 * trailer at the end of the file holds the first record's offset and the magic. The fixture's
 * device serves that same file to the record functions, so it must exist before they are called.
 * Later tests damage headers and offsets, shorten reads, fail writes, cut them at each byte and
 * run the disk full. Faults set on the device stay until cleared, which is why loops clear them
 * between cases.
 */
#include "storage/record_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/little_endian.h"
#include "host/applet_state.h"
#include "sim/firmware/fault_plan.h"
#include "sim/firmware/firmware.h"
#include "tests/support/temp_folder.h"

namespace vexo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The host reads from and writes into these.
VEXO_STATE std::uint8_t data[70000];
// Must hold the largest length a test reads into it, which is 400. The much larger array above
// exceeds 65535 so that lengths just past a 16-bit field still have real bytes behind them.
VEXO_STATE std::uint8_t buffer[400];

constexpr std::int32_t kStore = sim::kStateFileId;

// Describes one record to build. Capacity and used are independent here, so a test can set up
// spare room or an empty record.
struct Record {
  std::uint16_t capacity;
  std::uint16_t used;
  std::uint8_t fill;  // every data byte
};

// Adds the 8 bytes that end a store: the offset in little-endian order, then the magic. Tests that
// cut off or overwrite a trailer rely on that size.
void appendTrailer(Bytes& bytes, std::uint32_t directoryOffset) {
  common::appendLe32(bytes, directoryOffset);
  bytes.insert(bytes.end(), std::begin(kRecordStoreMagic), std::end(kRecordStoreMagic));
}

// A store behind `prefix` foreign bytes; its trailer points at the first record.
Bytes storeOf(const Bytes& prefix, const std::vector<Record>& records) {
  Bytes bytes = prefix;
  for (const Record& record : records) {
    common::appendLe16(bytes, record.capacity);
    common::appendLe16(bytes, record.used);
    // Fills the whole capacity, not just the used part, so a read that runs past the used length
    // shows up as fill bytes.
    bytes.insert(bytes.end(), record.capacity, record.fill);
  }
  // The first record starts right behind the prefix, so the prefix length is its offset. Without
  // records the trailer points at itself.
  appendTrailer(bytes, static_cast<std::uint32_t>(prefix.size()));
  return bytes;
}

// Each byte differs from its neighbour by 7 modulo 256, so data written one place off does not
// compare equal. Another seed changes each byte, which tells a second write from the first.
void fillData(std::uint8_t seed) {
  for (std::size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<std::uint8_t>(seed + i * 7);
}

// Gives each test its own folder and device. The file is read and written directly, past the
// device, so faults set on the device do not touch these helpers, and TearDown fails a test whose
// calls left a file handle open.
class RecordStoreTest : public ::testing::Test {
 protected:
  Bytes file() const { return test::readBytes(folder / "state.rms"); }
  void setFile(const Bytes& bytes) const { test::writeBytes(folder / "state.rms", bytes); }
  void TearDown() override { EXPECT_EQ(device.files().openHandleCount(), 0u); }

  test::TempFolder folder;
  // Declared after the folder because it is built from the folder's path; it is also destroyed
  // first.
  sim::Firmware device{folder.path()};
};

// The first write makes a file of 4 + 176 + 8 = 188 bytes whose capacity equals the length
// written. The second, of 100 bytes, changes only the used length and the first 100 data bytes, so
// the remaining 76 keep the first pattern and the file keeps its size.
TEST_F(RecordStoreTest, FirstWriteCreatesTheStoreAndLaterWritesKeepTheCapacity) {
  fillData(1);
  EXPECT_EQ(recordWrite(kStore, 0, 176, data), 176);
  Bytes expected = {0xB0, 0x00, 0xB0, 0x00};
  expected.insert(expected.end(), data, data + 176);
  appendTrailer(expected, 0);
  ASSERT_EQ(expected.size(), 188u);
  EXPECT_EQ(file(), expected);

  fillData(99);
  EXPECT_EQ(recordWrite(kStore, 0, 100, data), 100);
  // Offset 2 is the low byte of the used length; its high byte is already 0. The capacity at
  // offset 0 stays 176.
  expected[2] = 100;
  std::copy(data, data + 100, expected.begin() + 4);
  EXPECT_EQ(file(), expected);

  EXPECT_EQ(recordRead(kStore, 0, 176, buffer), 100);
  EXPECT_TRUE(std::equal(buffer, buffer + 100, data));
  EXPECT_EQ(recordCount(kStore), 1);
}

// Positions follow from header plus capacity: record 0 at 3, record 1 at 3 + 4 + 5 = 12, record 2
// at 12 + 4 + 0 = 16. Number 3 is the next free one; anything beyond it, or negative, gives the
// result 4.
TEST_F(RecordStoreTest, LocatesRecordsAndTheEndOfTheList) {
  const Bytes prefix = {9, 9, 9};
  setFile(storeOf(prefix, {{5, 2, 0xA1}, {0, 0, 0}, {16, 16, 0xA3}}));
  struct Case {
    std::int32_t n;
    LocateResult result;
    std::uint32_t position;
    std::uint16_t capacity;
    std::uint16_t used;
  };
  const Case cases[] = {
      {0, LocateResult::Found, 3, 5, 2},           {1, LocateResult::Found, 12, 0, 0},
      {2, LocateResult::Found, 16, 16, 16},        {3, LocateResult::NextFree, 0, 0, 0},
      {4, static_cast<LocateResult>(4), 0, 0, 0},  {5, static_cast<LocateResult>(4), 0, 0, 0},
      {-1, static_cast<LocateResult>(4), 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::uint32_t position = 0;
    std::uint16_t capacity = 0;
    std::uint16_t used = 0;
    // A value no case expects, so the check for 3 proves the offset is delivered even when the
    // record is not found.
    std::uint32_t directory = 77;
    EXPECT_EQ(recordLocate(kStore, c.n, &position, &capacity, &used, &directory), c.result) << c.n;
    EXPECT_EQ(directory, 3u) << c.n;
    EXPECT_EQ(position, c.position) << c.n;
    EXPECT_EQ(capacity, c.capacity) << c.n;
    EXPECT_EQ(used, c.used) << c.n;
  }
  EXPECT_EQ(recordLocate(kStore, 2, nullptr, nullptr, nullptr, nullptr), LocateResult::Found);
  EXPECT_EQ(recordCount(kStore), 3);
}

// The first three files are shorter than a trailer, with 0, 4 and 7 bytes; the other two are long
// enough but do not end in the magic.
TEST_F(RecordStoreTest, FilesThatAreNoStore) {
  const Bytes cases[] = {
      {},
      {0x7F, 0x41, 0x5A, 0x53},
      {0, 0, 0, 0, 0x7F, 0x41, 0x5A},
      {0, 0, 0, 0, 0x7F, 0x41, 0x5A, 0x54},
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
  };
  for (const Bytes& bytes : cases) {
    setFile(bytes);
    std::uint32_t directory = 77;
    EXPECT_EQ(recordLocate(kStore, 0, nullptr, nullptr, nullptr, &directory),
              LocateResult::NotAStore);
    // Without a store the output is left as the caller set it.
    EXPECT_EQ(directory, 77u);
    EXPECT_EQ(recordCount(kStore), 0);
    buffer[0] = 0x5C;
    EXPECT_EQ(recordRead(kStore, 0, 10, buffer), -1);
    EXPECT_EQ(buffer[0], 0x5C);
  }
  EXPECT_EQ(recordCount(0x1234), 0);  // no such file
}

// With no record the file is the trailer alone. The record's header takes its place at offset 0
// and a new trailer follows, giving 4 + 6 + 8 = 18 bytes.
TEST_F(RecordStoreTest, AnEmptyStoreTakesItsFirstRecordWhereTheTrailerStood) {
  setFile(storeOf({}, {}));
  ASSERT_EQ(file().size(), 8u);
  EXPECT_EQ(recordCount(kStore), 0);
  fillData(3);
  EXPECT_EQ(recordWrite(kStore, 0, 6, data), 6);
  Bytes expected = {6, 0, 6, 0};
  expected.insert(expected.end(), data, data + 6);
  appendTrailer(expected, 0);
  EXPECT_EQ(file(), expected);
  EXPECT_EQ(recordCount(kStore), 1);
}

TEST_F(RecordStoreTest, AForeignFileStaysInFrontOfTheNewStore) {
  const Bytes foreign = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  setFile(foreign);
  fillData(5);
  // Whatever n is asked for, the data becomes record 0.
  EXPECT_EQ(recordWrite(kStore, 3, 4, data), 4);
  Bytes expected = foreign;
  expected.insert(expected.end(), {4, 0, 4, 0});
  expected.insert(expected.end(), data, data + 4);
  appendTrailer(expected, 10);
  EXPECT_EQ(file(), expected);
  std::uint32_t position = 0;
  EXPECT_EQ(recordLocate(kStore, 0, &position, nullptr, nullptr, nullptr), LocateResult::Found);
  EXPECT_EQ(position, 10u);
}

// The three records end at 6, 13 and 18, so the trailer stands at 18 and the new record starts
// there. Number 4 would leave a gap in the numbering and must change nothing.
TEST_F(RecordStoreTest, AppendsTheNextFreeRecordAndNothingBeyondIt) {
  const Bytes three = storeOf({}, {{2, 2, 0xA1}, {3, 1, 0xA2}, {1, 0, 0xA3}});
  setFile(three);
  fillData(8);
  EXPECT_EQ(recordWrite(kStore, 4, 5, data), -1);
  EXPECT_EQ(file(), three);

  EXPECT_EQ(recordWrite(kStore, 3, 5, data), 5);
  // The old trailer's 8 bytes are dropped, since the new record overwrites them; the new trailer
  // still points at offset 0.
  Bytes expected(three.begin(), three.end() - 8);
  expected.insert(expected.end(), {5, 0, 5, 0});
  expected.insert(expected.end(), data, data + 5);
  appendTrailer(expected, 0);
  EXPECT_EQ(file(), expected);
  EXPECT_EQ(recordCount(kStore), 4);
}

// A save writes its record in pieces, the bytes that certify it last: each piece lands in place,
// the used length is that of the whole, and nothing is ever appended.
TEST_F(RecordStoreTest, WriteRangeWritesPartOfARecordInPlace) {
  const Bytes store = storeOf({7}, {{10, 4, 0x11}, {3, 3, 0x22}});
  struct Case {
    const char* name;
    std::int32_t n, len, from, to;
    std::int32_t result;
    std::uint16_t used;           // record n's afterwards
    std::int32_t first, written;  // data bytes replaced
  };
  const Case cases[] = {
      {"a middle piece", 0, 8, 2, 6, 8, 8, 2, 4},
      {"the header alone", 0, 6, 3, 3, 6, 6, 0, 0},
      {"cut to the capacity", 0, 14, 6, 14, 10, 10, 6, 4},
      {"wholly beyond the capacity", 0, 14, 11, 14, 10, 10, 0, 0},
      {"the used length stands", 0, 4, 0, 2, 4, 4, 0, 2},
      {"the last record", 1, 3, 1, 3, 3, 3, 1, 2},
      {"a record that does not exist", 2, 3, 0, 3, -1, 0, 0, 0},
      {"from past to", 0, 8, 6, 2, -1, 4, 0, 0},
      {"to past len", 0, 4, 0, 5, -1, 4, 0, 0},
      {"a negative start", 0, 4, -1, 2, -1, 4, 0, 0},
      {"a length the field cannot hold", 0, 65536, 0, 2, -1, 4, 0, 0},
  };
  // The result and the used length are the whole length cut to the capacity, whichever piece is
  // written: length 14 in a capacity of 10 gives 10, and the piece 6 to 14 writes bytes 6 to 9
  // only. A refused call must leave the file byte for byte as it was.
  for (const Case& c : cases) {
    setFile(store);
    fillData(60);
    EXPECT_EQ(recordWriteRange(kStore, c.n, c.len, data, c.from, c.to), c.result) << c.name;
    Bytes expected = store;
    if (c.result >= 0) {
      // Record 0 starts behind the one foreign byte, record 1 at 1 + 4 + 10 = 15.
      const std::size_t record = c.n == 0 ? 1 : 15;
      common::storeLe16(expected.data() + record + 2, c.used);
      // Offsets count alike in the source and in the record: data byte 2 lands in record byte 2.
      std::copy(data + c.first, data + c.first + c.written,
                expected.begin() + static_cast<long>(record + 4) + c.first);
    }
    EXPECT_EQ(file(), expected) << c.name;
  }
}

TEST_F(RecordStoreTest, ReadsDeliverAtMostUsedBytes) {
  setFile(storeOf({}, {{8, 5, 0xEE}}));
  struct Case {
    std::int32_t maxLen;
    std::int32_t delivered;
  };
  // The result is the smaller of the requested and the used length. A negative request delivers 0
  // rather than -1, which is kept for a record that cannot be read.
  const Case cases[] = {{100, 5}, {5, 5}, {3, 3}, {0, 0}, {-4, 0}};
  for (const Case& c : cases) {
    for (std::uint8_t& byte : buffer) byte = 0;
    EXPECT_EQ(recordRead(kStore, 0, c.maxLen, buffer), c.delivered) << c.maxLen;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(buffer[i], i < c.delivered ? 0xEE : 0) << c.maxLen;
  }
  buffer[0] = 1;
  EXPECT_EQ(recordRead(kStore, 1, 10, buffer), -1);
  EXPECT_EQ(buffer[0], 1);
}

// Record 1's header begins at 4 + 176 = 180, so the 24 bytes beyond the capacity would destroy it
// if they were written.
TEST_F(RecordStoreTest, WritesAreCutToTheCapacity) {
  setFile(storeOf({}, {{176, 0, 0}, {4, 4, 0xCC}}));
  fillData(2);
  EXPECT_EQ(recordWrite(kStore, 0, 200, data), 176);
  std::uint16_t capacity = 0;
  std::uint16_t used = 0;
  EXPECT_EQ(recordLocate(kStore, 0, nullptr, &capacity, &used, nullptr), LocateResult::Found);
  EXPECT_EQ(capacity, 176);
  EXPECT_EQ(used, 176);
  EXPECT_EQ(recordRead(kStore, 1, 10, buffer), 4);
  EXPECT_EQ(buffer[3], 0xCC);  // the next record is untouched
}

// Both length fields have 16 bits, so 65535 is the largest length. A refused first write must not
// even create the file.
TEST_F(RecordStoreTest, LengthsTheFieldsCannotHoldWriteNothing) {
  fillData(4);
  EXPECT_EQ(recordWrite(kStore, 0, 65536, data), -1);
  EXPECT_EQ(recordWrite(kStore, 0, -1, data), -1);
  EXPECT_FALSE(std::filesystem::exists(folder / "state.rms"));

  EXPECT_EQ(recordWrite(kStore, 0, 65535, data), 65535);
  EXPECT_EQ(file().size(), 4u + 65535u + 8u);
  const Bytes before = file();
  // Refused rather than cut to the existing capacity of 65535: the limit on the length applies
  // before any cutting.
  EXPECT_EQ(recordWrite(kStore, 0, 70000, data), -1);
  EXPECT_EQ(file(), before);
}

// Works on its own copy, so one sound store can yield many damaged ones. The file must have at
// least 8 bytes; the magic stays intact.
Bytes withDirectory(Bytes bytes, std::uint32_t directoryOffset) {
  common::storeLe32(bytes.data() + bytes.size() - 8, directoryOffset);
  return bytes;
}

// Takes the header's offset in the file, not a record number, and moves no data, so the header may
// now disagree with the bytes behind it.
Bytes withRecordHeader(Bytes bytes, std::size_t at, std::uint16_t capacity, std::uint16_t used) {
  common::storeLe16(bytes.data() + at, capacity);
  common::storeLe16(bytes.data() + at + 2, used);
  return bytes;
}

// The size is tested first because stepping back 8 bytes from the end of a shorter vector is
// undefined.
bool endsWithTrailer(const Bytes& bytes, std::uint32_t directoryOffset) {
  Bytes trailer;
  appendTrailer(trailer, directoryOffset);
  return bytes.size() >= 8 && std::equal(trailer.begin(), trailer.end(), bytes.end() - 8);
}

// A store whose list starts damaged: record 0 has no place before the trailer.
struct DamagedStart {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  Bytes bytes;
};

// Test names and ctest listings show the case by its name.
void PrintTo(const DamagedStart& testCase, std::ostream* out) { *out << testCase.name; }

class DamagedStartTest : public RecordStoreTest,
                         public ::testing::WithParamInterface<DamagedStart> {};

// The magic still holds, so the file counts as a store with record 0 free. The write goes where
// the trailer stood, at 18 - 8 = 10, and the new trailer points there instead of at the damaged
// place; the bytes before it stay. The file ends up with 10 + 4 + 12 + 8 = 34 bytes.
TEST_P(DamagedStartTest, HoldsNoRecordAndTakesRecord0WhereTheTrailerStood) {
  const Bytes& damaged = GetParam().bytes;
  setFile(damaged);
  EXPECT_EQ(recordCount(kStore), 0);
  EXPECT_EQ(recordRead(kStore, 0, 400, buffer), -1);
  EXPECT_EQ(recordLocate(kStore, 0, nullptr, nullptr, nullptr, nullptr), LocateResult::NextFree);

  fillData(40);
  EXPECT_EQ(recordWrite(kStore, 0, 12, data), 12);
  const auto trailerAt = static_cast<std::uint32_t>(damaged.size() - 8);
  const Bytes bytes = file();
  EXPECT_EQ(bytes.size(), damaged.size() + 4 + 12);
  EXPECT_TRUE(std::equal(damaged.begin(), damaged.end() - 8, bytes.begin()));
  EXPECT_TRUE(endsWithTrailer(bytes, trailerAt));
  EXPECT_EQ(recordCount(kStore), 1);
  EXPECT_EQ(recordRead(kStore, 0, 400, buffer), 12);
  EXPECT_TRUE(std::equal(buffer, buffer + 12, data));
}

const Bytes kOneRecord = storeOf({0xAB, 0xCD}, {{4, 4, 0x11}});  // record 0 at 2, trailer at 10

// With the trailer at 10, a capacity of 5 ends at 2 + 4 + 5 = 11, and a header at 8 ends at 12.
// The last offset plus a 4-byte header wraps to 0 in 32 bits, so a bounds check that adds without
// care would accept it.
INSTANTIATE_TEST_SUITE_P(
    RecordStore, DamagedStartTest,
    ::testing::Values(
        DamagedStart{"CapacityIntoTrailer", withRecordHeader(kOneRecord, 2, 5, 4)},
        DamagedStart{"CapacityFarPastTheEnd", withRecordHeader(kOneRecord, 2, 65535, 4)},
        DamagedStart{"HeaderIntoTrailer", withDirectory(kOneRecord, 8)},
        DamagedStart{"DirectoryPastTheTrailer", withDirectory(kOneRecord, 11)},
        DamagedStart{"DirectoryPastTheEnd", withDirectory(kOneRecord, 1000)},
        DamagedStart{"DirectoryAtTheTopOfTheRange", withDirectory(kOneRecord, 0xFFFFFFFCu)}),
    [](const ::testing::TestParamInfo<DamagedStart>& test) {
      return std::string(test.param.name);
    });

TEST_F(RecordStoreTest, NothingIsAppendedBehindADamagedRecord) {
  // Record 1's capacity reaches into the trailer, so the list holds record 0 only.
  const Bytes damaged = withRecordHeader(storeOf({}, {{4, 4, 0x11}, {4, 4, 0x22}}), 8, 6, 1);
  setFile(damaged);
  EXPECT_EQ(recordCount(kStore), 1);
  EXPECT_EQ(recordRead(kStore, 1, 400, buffer), -1);
  fillData(50);
  // Unlike a damaged record 0, this one has a sound record before it. A record put behind the
  // damage could not be reached by walking the list, so the write is refused.
  EXPECT_EQ(recordWrite(kStore, 1, 12, data), -1);
  EXPECT_EQ(file(), damaged);

  EXPECT_EQ(recordWrite(kStore, 0, 12, data), 4);  // in place, within its capacity
  Bytes expected = damaged;
  expected[2] = 4;
  std::copy(data, data + 4, expected.begin() + 4);
  EXPECT_EQ(file(), expected);
}

// Taken at its word, a used length of 9 would deliver record 1's 4 header bytes and its first data
// byte as well.
TEST_F(RecordStoreTest, AUsedLengthBeyondTheCapacityReadsAsTheCapacity) {
  setFile(withRecordHeader(storeOf({}, {{4, 4, 0x11}, {4, 4, 0x22}}), 0, 4, 9));
  EXPECT_EQ(recordRead(kStore, 0, 400, buffer), 4);
  EXPECT_EQ(buffer[3], 0x11);
}

// A read cut short leaves what the file holds unknown: neither a store nor a file to make one in.
TEST_F(RecordStoreTest, AFileWhoseReadsComeBackShortIsUnreadableAndNotWritten) {
  const Bytes store = storeOf({1, 2, 3}, {{6, 6, 0x11}, {4, 2, 0x22}});
  struct Case {
    const char* name;
    std::uint32_t maxBytes;  // delivered by every read
  };
  // 3 bytes: the magic and directoryOffset are cut; 1 byte: the record headers too.
  const Case cases[] = {{"nothing", 0}, {"three bytes", 3}, {"one byte", 1}};
  for (const Case& c : cases) {
    setFile(store);
    device.files().faults().shortenReads(kStore, c.maxBytes);
    // Must differ from NotAStore, for which a write would start a new store behind the file's
    // content.
    EXPECT_EQ(recordLocate(kStore, 0, nullptr, nullptr, nullptr, nullptr), LocateResult::Unreadable)
        << c.name;
    EXPECT_EQ(recordCount(kStore), 0) << c.name;
    EXPECT_EQ(recordRead(kStore, 0, 400, buffer), -1) << c.name;
    fillData(9);
    // Covers both existing records and the next free number, so neither an overwrite nor an append
    // may touch the file.
    for (std::int32_t n : {0, 1, 2}) EXPECT_EQ(recordWrite(kStore, n, 6, data), -1) << c.name;
    EXPECT_EQ(file(), store) << c.name;
    device.files().faults().clear();
  }
  // Only the data comes back short: the record is located, and its read reports the failure.
  setFile(store);
  // 5 bytes are enough to find the records and for record 1's 2 used bytes, but cut record 0's 6.
  device.files().faults().shortenReads(kStore, 5);
  EXPECT_EQ(recordCount(kStore), 2);
  EXPECT_EQ(recordRead(kStore, 0, 400, buffer), -1);
  EXPECT_EQ(recordRead(kStore, 1, 400, buffer), 2);
}

// The host does not report a failed write, and its position then moves by less than the write's
// length: the writes of an overwrite must each land where they belong, or fail alone.
TEST_F(RecordStoreTest, AFailedWriteOfAnOverwriteLeavesTheOthersInPlace) {
  const Bytes store = storeOf({}, {{6, 6, 0x11}, {4, 4, 0x22}});
  for (std::uint32_t failed : {1u, 2u}) {
    setFile(store);
    device.files().faults().failWrites(kStore, {failed, 1});
    fillData(3);
    // The result is not checked, since the host does not report the failure; the file's content is
    // what counts.
    recordWrite(kStore, 0, 5, data);
    device.files().faults().clear();
    std::uint16_t capacity = 0;
    std::uint16_t used = 0;
    EXPECT_EQ(recordLocate(kStore, 0, nullptr, &capacity, &used, nullptr), LocateResult::Found);
    EXPECT_EQ(capacity, 6) << failed;
    EXPECT_EQ(recordCount(kStore), 2) << failed;
    EXPECT_EQ(recordRead(kStore, 1, 400, buffer), 4) << failed;
    EXPECT_EQ(Bytes(buffer, buffer + 4), Bytes(4, 0x22)) << failed;
    // Compared with the used length now in the file, because a lost header write leaves the
    // earlier 6 in place.
    EXPECT_EQ(recordRead(kStore, 0, 400, buffer), used) << failed;
    // The data is written first, the header second.
    const Bytes expected = failed == 1 ? Bytes(5, 0x11) : Bytes(data, data + 5);
    // Only the 5 bytes of this write are compared; the record's sixth byte is not part of it.
    EXPECT_EQ(Bytes(buffer, buffer + 5), expected) << failed;  // the old bytes or the data
  }
}

// A power cut between the data of an overwrite and its header: a used length that grows shows
// the new bytes, never those that lay behind the old used length.
TEST_F(RecordStoreTest, ACutOverwriteShowsNoBytesBeyondTheUsedLength) {
  // All 10 bytes hold 0x5A but only 4 are in use, so a header that reached the file before the
  // data would expose old bytes 4 to 9.
  const Bytes store = withRecordHeader(storeOf({}, {{10, 10, 0x5A}}), 0, 10, 4);
  setFile(store);
  fillData(30);
  device.files().recordWrites(true);
  ASSERT_EQ(recordWrite(kStore, 0, 10, data), 10);
  device.files().recordWrites(false);
  const std::vector<sim::WriteRecord> log = device.files().writeLog();
  for (std::size_t cut = 0; cut <= sim::loggedBytes(log); ++cut) {
    setFile(sim::replayWrites(store, log, cut));
    const std::int32_t length = recordRead(kStore, 0, 400, buffer);
    // Length 4 means the header has not changed yet; its bytes may then be old, new or mixed. No
    // other length can appear, because 4 and 10 differ only in the low byte of the field.
    EXPECT_TRUE(length == 4 || (length == 10 && std::equal(buffer, buffer + 10, data)))
        << "cut at byte " << cut;
  }
}

// An append grows the file behind the trailer before it writes over it. A disk with no room, or
// room for only part of the growth, must leave the records readable where they were.
TEST_F(RecordStoreTest, AnAppendTheDiskHasNoRoomForKeepsTheRecords) {
  const Bytes store = storeOf({}, {{6, 6, 0x11}});
  // The append needs 4 + 64 = 68 more bytes, so 67 is the largest room that still fails.
  for (const std::uint64_t room : {0u, 3u, 10u, 67u}) {
    setFile(store);
    device.files().faults().limitFreeSpace(room);
    fillData(40);
    EXPECT_EQ(recordWrite(kStore, 1, 64, data), -1) << room;
    device.files().faults().clear();
    // The part of the growth that found room stays in the file; a failed append does not shrink it
    // back.
    EXPECT_EQ(file().size(), store.size() + room) << room;
    EXPECT_GE(recordCount(kStore), 1) << room;
    EXPECT_EQ(recordRead(kStore, 0, 400, buffer), 6) << room;
    EXPECT_EQ(Bytes(buffer, buffer + 6), Bytes(6, 0x11)) << room;
    EXPECT_EQ(recordWrite(kStore, 0, 6, data), 6) << room;  // and takes writes in place
  }
}

}  // namespace
}  // namespace vexo
