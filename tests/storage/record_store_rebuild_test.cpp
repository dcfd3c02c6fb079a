// A store rebuilt behind the end of its file, with more room in record 0 and records appended:
// the file grows by copies of its trailer, which the reading rules read past, and the last byte
// written points the trailer at the new store. A power cut at any byte leaves the old store or
// the new one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/little_endian.h"
#include "host/applet_state.h"
#include "sim/firmware/firmware.h"
#include "storage/record_store.h"
#include "tests/support/temp_folder.h"

namespace vexo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The host reads from and writes into these.
VEXO_STATE std::uint8_t appendedData[40];
VEXO_STATE std::uint8_t buffer[400];
VEXO_STATE std::uint8_t scratch[64];

constexpr std::int32_t kStore = sim::kStateFileId;

Bytes trailerOf(std::uint32_t directoryOffset) {
  Bytes trailer;
  common::appendLe32(trailer, directoryOffset);
  trailer.insert(trailer.end(), std::begin(kRecordStoreMagic), std::end(kRecordStoreMagic));
  return trailer;
}

// Behind three foreign bytes: record 0 of capacity 89 holding 80 bytes, record 1 of 6 bytes.
Bytes smallStore() {
  Bytes bytes = {0xF0, 0xF1, 0xF2};
  common::appendLe16(bytes, 89);
  common::appendLe16(bytes, 80);
  for (int i = 0; i < 89; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  bytes.insert(bytes.end(), {6, 0, 6, 0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6});
  const Bytes trailer = trailerOf(3);
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  return bytes;
}

struct StoreRecord {
  std::uint16_t capacity = 0;
  Bytes data;  // as recordRead delivers it
  bool operator==(const StoreRecord&) const = default;
};

class RebuildTest : public ::testing::Test {
 protected:
  Bytes file() const { return test::readBytes(folder / "state.rms"); }
  void setFile(const Bytes& bytes) const { test::writeBytes(folder / "state.rms", bytes); }
  void TearDown() override { EXPECT_EQ(device.files().openHandleCount(), 0u); }

  static std::vector<StoreRecord> records() {
    std::vector<StoreRecord> all;
    for (std::int32_t n = 0; n < recordCount(kStore); ++n) {
      StoreRecord record;
      EXPECT_EQ(recordLocate(kStore, n, nullptr, &record.capacity, nullptr, nullptr),
                LocateResult::Found);
      const std::int32_t length = recordRead(kStore, n, sizeof buffer, buffer);
      if (length > 0) record.data.assign(buffer, buffer + length);
      all.push_back(record);
    }
    return all;
  }

  // Rebuilds with record 0's capacity raised to 176 and 5 bytes appended as record 2.
  static bool rebuild() {
    for (std::uint8_t i = 0; i < 5; ++i) appendedData[i] = static_cast<std::uint8_t>(0xB0 + i);
    const AppendedRecord appended[] = {{5, appendedData}};
    return recordStoreRebuild(kStore, 176, appended, 1, scratch, sizeof scratch);
  }

  test::TempFolder folder;
  sim::Firmware device{folder.path()};
};

TEST_F(RebuildTest, WritesTheStoreAgainBehindTheOldOneWithRoomInRecord0) {
  const Bytes old = smallStore();
  setFile(old);
  const std::vector<StoreRecord> before = records();
  ASSERT_EQ(before.size(), 2u);

  ASSERT_TRUE(rebuild());
  const Bytes bytes = file();
  EXPECT_TRUE(std::equal(old.begin(), old.end(), bytes.begin()));  // the old store stays
  std::uint32_t directory = 0;
  EXPECT_EQ(recordLocate(kStore, 0, nullptr, nullptr, nullptr, &directory), LocateResult::Found);
  EXPECT_GE(directory, old.size());
  const std::vector<StoreRecord> after = records();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_GE(after[0].capacity, 176);
  EXPECT_EQ(after[0].data, before[0].data);
  EXPECT_EQ(after[1], before[1]);
  EXPECT_EQ(after[2].data, Bytes(appendedData, appendedData + 5));
  // What record 0 did not hold, up to its new room, is 0: a write of it cut short shows no more.
  std::uint32_t position = 0;
  ASSERT_EQ(recordLocate(kStore, 0, &position, nullptr, nullptr, nullptr), LocateResult::Found);
  const auto unheld = bytes.begin() + static_cast<long>(position) + 4 + 80;
  EXPECT_TRUE(std::all_of(unheld, unheld + (176 - 80), [](std::uint8_t b) { return b == 0; }));
  // Only the trailer's directoryOffset changed, in one byte.
  const Bytes oldTrailer(old.end() - 8, old.end());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < 8; ++i) differing += oldTrailer[i] != bytes[bytes.size() - 8 + i];
  EXPECT_EQ(differing, 1u);
  // The grown store takes writes in place, and again a rebuild.
  EXPECT_EQ(recordWrite(kStore, 0, 176, buffer), 176);
  EXPECT_TRUE(rebuild());
  EXPECT_EQ(recordCount(kStore), 4);
}

TEST_F(RebuildTest, EveryCutLeavesTheOldStoreOrTheNewOne) {
  const Bytes old = smallStore();
  setFile(old);
  const std::vector<StoreRecord> before = records();
  device.files().recordWrites(true);
  ASSERT_TRUE(rebuild());
  device.files().recordWrites(false);
  const std::vector<sim::WriteRecord> log = device.files().writeLog();
  const std::vector<StoreRecord> after = records();

  std::size_t oldOnes = 0;
  std::size_t newOnes = 0;
  for (std::size_t cut = 0; cut <= sim::loggedBytes(log); ++cut) {
    setFile(sim::replayWrites(old, log, cut));
    const std::vector<StoreRecord> now = records();
    EXPECT_TRUE(now == before || now == after) << "cut at byte " << cut;
    oldOnes += now == before;
    newOnes += now == after;
  }
  EXPECT_EQ(newOnes, 1u);  // the last byte alone switches the store
  EXPECT_GT(oldOnes, 100u);
}

// A growth cut short leaves the file ending in a copy of its trailer cut short; a write completes
// the copy, so the file ends in the magic again. Bytes that are not that copy leave no store.
TEST_F(RebuildTest, AFileEndingInAShortCopyOfItsTrailerIsThatStore) {
  const Bytes old = smallStore();
  const Bytes trailer(old.end() - 8, old.end());
  for (std::size_t cut = 1; cut < 8; ++cut) {
    Bytes grown = old;
    grown.insert(grown.end(), trailer.begin(), trailer.begin() + static_cast<long>(cut));
    setFile(grown);
    EXPECT_EQ(recordCount(kStore), 2) << cut;
    EXPECT_EQ(recordRead(kStore, 1, sizeof buffer, buffer), 6) << cut;
    EXPECT_EQ(recordWrite(kStore, 1, 2, buffer), 2) << cut;
    const Bytes bytes = file();
    EXPECT_EQ(bytes.size(), old.size() + 8) << cut;
    EXPECT_TRUE(std::equal(trailer.begin(), trailer.end(), bytes.end() - 8)) << cut;
    EXPECT_EQ(recordCount(kStore), 2) << cut;

    grown.back() ^= 0x01;
    setFile(grown);
    EXPECT_EQ(recordCount(kStore), 0) << cut;
  }
}

// Behind the records, copies of the trailer are not taken for records; a record 0 that looks like
// one still is record 0.
TEST_F(RebuildTest, ACopyOfTheTrailerEndsTheList) {
  const Bytes old = smallStore();
  const Bytes trailer(old.end() - 8, old.end());
  Bytes grown = old;
  for (int copies = 0; copies < 3; ++copies)
    grown.insert(grown.end(), trailer.begin(), trailer.end());
  setFile(grown);
  EXPECT_EQ(recordCount(kStore), 2);
  EXPECT_EQ(recordWrite(kStore, 2, 4, buffer), -1);  // nothing is appended behind the copies

  // Record 0 of capacity 4 behind 4 foreign bytes, holding the magic: the trailer's very bytes.
  Bytes lookalike = {9, 9, 9, 9};
  const Bytes end = trailerOf(4);
  lookalike.insert(lookalike.end(), end.begin(), end.end());
  lookalike.insert(lookalike.end(), {4, 0, 4, 0, 1, 2, 3, 4});
  lookalike.insert(lookalike.end(), end.begin(), end.end());
  setFile(lookalike);
  EXPECT_EQ(recordCount(kStore), 2);
}

TEST_F(RebuildTest, NothingIsRebuiltWithoutASoundListOrRoom) {
  const Bytes old = smallStore();
  struct Case {
    const char* name;
    Bytes store;
    std::uint64_t freeSpace;  // bytes the file may grow by; all when it is the largest
  };
  Bytes damaged = smallStore();
  damaged.at(3 + 4 + 89) = 60;  // record 1 reaches into the trailer
  const std::uint64_t unlimited = UINT64_MAX;
  const Case cases[] = {
      {"damaged list", damaged, unlimited},
      {"no store", {1, 2, 3, 4, 5, 6, 7, 8, 9}, unlimited},
      {"no room", old, 0},
      {"room for part of the growth", old, 99},
  };
  for (const Case& c : cases) {
    setFile(c.store);
    const std::vector<StoreRecord> before = records();
    if (c.freeSpace != unlimited) device.files().faults().limitFreeSpace(c.freeSpace);
    EXPECT_FALSE(rebuild()) << c.name;
    device.files().faults().clear();
    EXPECT_EQ(records(), before) << c.name;
    const Bytes bytes = file();
    ASSERT_GE(bytes.size(), c.store.size()) << c.name;
    EXPECT_TRUE(std::equal(c.store.begin(), c.store.end(), bytes.begin())) << c.name;
  }
}

// The host does not report a failed write: the new store is read back before the last byte
// switches to it, and that byte is read back too.
TEST_F(RebuildTest, AFailedWriteLeavesTheOldStoreOrTheNewOne) {
  const Bytes old = smallStore();
  setFile(old);
  const std::vector<StoreRecord> before = records();
  device.files().recordWrites(true);
  ASSERT_TRUE(rebuild());
  device.files().recordWrites(false);
  const std::vector<StoreRecord> after = records();
  const std::size_t writes = device.files().writeLog().size();
  std::size_t failed = 0;
  for (std::uint32_t call = 1; call <= writes; ++call) {
    setFile(old);
    device.files().faults().clear();
    device.files().faults().failWrites(kStore, {call, 1});
    const bool rebuilt = rebuild();
    device.files().faults().clear();
    EXPECT_EQ(records(), rebuilt ? after : before) << "write " << call << " failed";
    failed += rebuilt ? 0 : 1;
  }
  EXPECT_GT(failed, 0u);
}

}  // namespace
}  // namespace vexo
