#include "storage/library_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/little_endian.h"
#include "sim/cpus/native_applet.h"
#include "sim/firmware/firmware.h"
#include "tests/support/library_builder.h"
#include "tests/support/temp_folder.h"

namespace vexo {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kFirst = kFirstContainerFileId;
constexpr std::int32_t kSecond = kFirstContainerFileId + 1;
constexpr std::int32_t kThird = kFirstContainerFileId + 2;

// A record with raw fields, each taken as it is: a field carries its NUL only when given one.
Bytes rawRecord(const std::vector<std::string>& fields, std::uint32_t dataSize,
                std::size_t dataBytes) {
  Bytes bytes;
  for (const std::string& field : fields) bytes.insert(bytes.end(), field.begin(), field.end());
  common::appendLe32(bytes, dataSize);
  bytes.insert(bytes.end(), dataBytes, 0x5A);
  return bytes;
}

// A well-formed record of `dataSize` data bytes.
Bytes record(const std::string& id, std::uint32_t dataSize = 3) {
  // A NUL is added as a char or a std::string, because one written inside a string literal would
  // end the text and be lost in the conversion. For id "a" this gives 2 + 5 + 1 + 3 + 1 text
  // bytes, 4 of dataSize and 3 of data: 19 bytes.
  return rawRecord({id + '\0', "L1 " + id + '\0', std::string(1, '\0'), "L3" + std::string(1, '\0'),
                    std::string(1, '\0')},
                   dataSize, dataSize);
}

Bytes container(const std::vector<Bytes>& records) {
  Bytes bytes(std::begin(kContainerMagic), std::end(kContainerMagic));
  for (const Bytes& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
  return bytes;
}

std::string text(const std::uint8_t* field, std::size_t size) {
  const auto* chars = reinterpret_cast<const char*>(field);
  return std::string(chars, strnlen(chars, size));
}

// Zero padding matters, because findBookById compares the whole field and not just the text. The
// id must not be longer than kBookIdSize, as std::copy does not check the room.
Bytes idBytes(const std::string& id) {
  Bytes bytes(kBookIdSize, 0);
  std::copy(id.begin(), id.end(), bytes.begin());
  return bytes;
}

class LibraryScanTest : public ::testing::Test {
 protected:
  // Every test starts from the image's initial state, as a launch does.
  void SetUp() override { sim::NativeApplet().loadImage(); }
  void TearDown() override { EXPECT_EQ(device.files().openHandleCount(), 0u); }

  void put(std::int32_t fileId, const Bytes& bytes) const {
    test::writeBytes(test::containerPath(folder.path(), fileId), bytes);
  }
  // The ids of all books, in scan order.
  std::vector<std::string> ids() const {
    std::vector<std::string> found;
    // Numbers start at 1 and have no gaps, so the first number that fails ends the list. Passing
    // false leaves currentBook alone, which is why the id is taken from scanState.
    for (std::int32_t k = 1; findBookByIndex(k, false); ++k) {
      found.push_back(text(scanState.header.id, kBookIdSize));
    }
    return found;
  }

  test::TempFolder folder;
  sim::Firmware device{folder.path()};
};

// kSecond does not exist, yet "c" gets number 3. Offsets count from the start of the file: the 5
// data bytes of "a" start at 4 + 16 = 20, so the header of "b" starts at 25 and its data at 41,
// even though it has none.
TEST_F(LibraryScanTest, NumbersBooksAcrossContainersInFileAndRecordOrder) {
  put(kFirst, container({record("a", 5), record("b", 0)}));
  put(kThird, container({record("c", 7)}));
  struct Case {
    std::int32_t k;
    const char* id;
    std::int32_t fileId;
    std::uint32_t dataOffset;
    std::uint32_t dataSize;
  };
  // A header of id "x" is 2 + 5 + 1 + 3 + 1 + 4 = 16 bytes.
  const Case cases[] = {
      {1, "a", kFirst, 4 + 16, 5},
      {2, "b", kFirst, 4 + 16 + 5 + 16, 0},
      {3, "c", kThird, 4 + 16, 7},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(findBookByIndex(c.k, true)) << c.k;
    EXPECT_EQ(text(currentBook.id, kBookIdSize), c.id);
    EXPECT_EQ(text(currentBook.line1, kBookLineSize), std::string("L1 ") + c.id);
    EXPECT_EQ(text(currentBook.line2, kBookLineSize), "");
    EXPECT_EQ(text(currentBook.line3, kBookLineSize), "L3");
    EXPECT_EQ(currentBook.fileId, c.fileId);
    EXPECT_EQ(currentBook.dataOffset, c.dataOffset);
    EXPECT_EQ(currentBook.dataSize, c.dataSize);
  }
  EXPECT_FALSE(findBookByIndex(4, true));
  EXPECT_EQ(text(currentBook.id, kBookIdSize), "c");
}

// A text must leave room for its NUL: at most 9 bytes in the ten-byte id and 19 in a line of
// twenty. One byte more rejects the record and ends this container's list, while numbering goes on
// in the next file.
TEST_F(LibraryScanTest, FieldLimitsEndTheContainersList) {
  const std::string nine(9, 'i');
  const std::string nineteen(19, 'l');
  const std::string nul(1, '\0');
  struct Case {
    const char* name;
    std::vector<std::string> fields;
    std::vector<std::string> listed;  // a rejected record hides itself and the rest of its file
  };
  const Case cases[] = {
      {"id of 9 bytes", {nine + nul, nul, nul, nul, nul}, {"before", nine, "after", "next"}},
      {"id of 10 bytes", {nine + "i" + nul, nul, nul, nul, nul}, {"before", "next"}},
      {"line1 of 19 bytes",
       {"x" + nul, nineteen + nul, nul, nul, nul},
       {"before", "x", "after", "next"}},
      {"line1 of 20 bytes", {"x" + nul, nineteen + "l" + nul, nul, nul, nul}, {"before", "next"}},
      {"line2 of 20 bytes", {"x" + nul, nul, nineteen + "l" + nul, nul, nul}, {"before", "next"}},
      {"line3 of 20 bytes", {"x" + nul, nul, nul, nineteen + "l" + nul, nul}, {"before", "next"}},
      {"line4 of 19 bytes",
       {"x" + nul, nul, nul, nul, nineteen + nul},
       {"before", "x", "after", "next"}},
      {"line4 of 20 bytes", {"x" + nul, nul, nul, nul, nineteen + "l" + nul}, {"before", "next"}},
      {"all fields empty", {nul, nul, nul, nul, nul}, {"before", "", "after", "next"}},
  };
  for (const Case& c : cases) {
    // The tested record stands between two good ones. "after" is listed only if the tested record
    // was accepted and its length, with 2 data bytes, was added up correctly.
    put(kFirst, container({record("before"), rawRecord(c.fields, 2, 2), record("after")}));
    put(kSecond, container({record("next")}));
    EXPECT_EQ(ids(), c.listed) << c.name;
  }
}

TEST_F(LibraryScanTest, AcceptedFieldsAreCommittedWhole) {
  put(kFirst, container({rawRecord(
                  {std::string(9, 'i') + '\0', std::string(19, 'a') + '\0', std::string(1, '\0'),
                   std::string(19, 'c') + '\0', "d" + std::string(1, '\0')},
                  0, 0)}));
  ASSERT_TRUE(findBookByIndex(1, true));
  EXPECT_EQ(text(currentBook.id, kBookIdSize), std::string(9, 'i'));
  EXPECT_EQ(currentBook.id[9], 0);
  EXPECT_EQ(text(currentBook.line1, kBookLineSize), std::string(19, 'a'));
  EXPECT_EQ(text(currentBook.line2, kBookLineSize), "");
  EXPECT_EQ(text(currentBook.line3, kBookLineSize), std::string(19, 'c'));
  EXPECT_EQ(text(currentBook.line4, kBookLineSize), "d");
}

TEST_F(LibraryScanTest, FilesThatAreNoContainerAreSkipped) {
  put(kFirst, {'V', 'B', 'D'});
  put(kFirst + 1, container({}));  // the magic alone: a container without books
  // Behind the first four bytes stands a complete record: id "x", four empty lines and a dataSize
  // of 0. Only those four bytes can keep "x" out of the list.
  put(kFirst + 2, {'V', 'B', 'D', '2', 'x', 0, 0, 0, 0, 0, 0, 0, 0, 0});
  put(kFirst + 3, {});
  put(kFirst + 5, container({record("found")}));
  put(kLastContainerFileId, container({record("last")}));
  put(kLastContainerFileId + 1, container({record("beyond")}));
  put(kFirstContainerFileId - 1, container({record("before")}));
  EXPECT_EQ(ids(), (std::vector<std::string>{"found", "last"}));
}

// A book counts once its header is complete, whether or not its data is there. Of the 26 bytes of
// "cut", 18 break off inside dataSize, 20 end right behind it and 23 leave 3 of the 6 data bytes.
TEST_F(LibraryScanTest, RecordsCutOffByTheEndOfTheFile) {
  const Bytes whole = record("cut", 6);
  struct Case {
    const char* name;
    std::size_t keep;  // bytes of the record left in the file
    bool counted;
  };
  // The header of "cut" is 4 + 7 + 1 + 3 + 1 + 4 = 20 bytes.
  const Case cases[] = {
      {"within the id", 2, false},   {"within a line", 9, false},  {"within dataSize", 18, false},
      {"within the data", 23, true}, {"no data at all", 20, true}, {"whole", 26, true},
  };
  for (const Case& c : cases) {
    Bytes bytes = container({record("first")});
    bytes.insert(bytes.end(), whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.keep));
    put(kFirst, bytes);
    put(kSecond, container({record("next")}));
    const std::vector<std::string> expected = c.counted
                                                  ? std::vector<std::string>{"first", "cut", "next"}
                                                  : std::vector<std::string>{"first", "next"};
    EXPECT_EQ(ids(), expected) << c.name;
  }
}

TEST_F(LibraryScanTest, NumbersZeroAndBelowAreNeverFoundButReadEverything) {
  put(kFirst, container({record("a"), record("b")}));
  put(kThird, container({record("c")}));
  ASSERT_TRUE(findBookByIndex(2, true));
  // bytesRead is a running total, so the cost of a lookup is the difference around it. Number 4 is
  // one past the last book, so this lookup reads all three headers before it fails.
  std::uint64_t before = device.bytesRead();
  EXPECT_FALSE(findBookByIndex(4, false));
  const std::uint64_t allHeaders = device.bytesRead() - before;
  for (std::int32_t k : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
    before = device.bytesRead();
    EXPECT_FALSE(findBookByIndex(k, true)) << k;
    EXPECT_EQ(device.bytesRead() - before, allHeaders) << k;
  }
  EXPECT_EQ(text(currentBook.id, kBookIdSize), "b");  // failed lookups commit nothing
}

// Ids need not be unique: "dup" is book 2 and book 4, the empty id book 3 and book 5, and the
// lower number is returned. 0 means not found, as numbers start at 1. Neither a prefix such as
// "du" nor a longer text such as "dupe" matches.
TEST_F(LibraryScanTest, FindsTheLowestNumberedBookWithAnId) {
  put(kFirst, container({record("x"), record("dup"), record("")}));
  put(kThird, container({record("dup"), record("")}));
  struct Case {
    std::string id;
    std::int32_t number;
  };
  const Case cases[] = {{"dup", 2}, {"", 3}, {"x", 1}, {"missing", 0}, {"du", 0}, {"dupe", 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(findBookByIndex(1, true));
    const Bytes id = idBytes(c.id);
    EXPECT_EQ(findBookById(id.data()), c.number) << c.id;
    if (c.number == 0) {
      EXPECT_EQ(text(currentBook.id, kBookIdSize), "x") << c.id;  // left as it was
    } else {
      EXPECT_EQ(text(currentBook.id, kBookIdSize), c.id);
      EXPECT_EQ(currentBook.fileId, kFirst);
    }
  }
}

// A saved id is ten bytes from a file, and any of them may differ, the one after a 9-byte text too.
TEST_F(LibraryScanTest, IdsCompareOverAllTenBytes) {
  // The nine letters take bytes 0 to 8, and byte 9 is the NUL. With 'j' there, a comparison that
  // stops at the end of the text would still match, and this one must not.
  put(kFirst, container({record("a"), record("abcdefghi")}));
  struct Case {
    const char* name;
    std::size_t byte;
    std::uint8_t value;
    std::int32_t number;
  };
  const Case cases[] = {
      {"the same ten bytes", 9, 0, 2},
      {"byte 9 differs", 9, 'j', 0},
      {"byte 8 differs", 8, 'x', 0},
      {"byte 0 differs", 0, 'b', 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(findBookByIndex(1, true));
    Bytes id = idBytes("abcdefghi");
    id[c.byte] = c.value;
    EXPECT_EQ(findBookById(id.data()), c.number) << c.name;
    EXPECT_EQ(text(currentBook.id, kBookIdSize), c.number == 0 ? "a" : "abcdefghi") << c.name;
  }
}

// Finding a book by id reads each header once, as finding it by its number does; a scan from
// book 1 for every candidate would read the first headers over and over.
TEST_F(LibraryScanTest, FindingAnIdReadsEveryHeaderUpToItOnce) {
  put(kFirst, container({record("a"), record("b"), record("c")}));
  put(kThird, container({record("d"), record("e")}));
  const auto bytesReadBy = [this](const auto& lookup) {
    const std::uint64_t before = device.bytesRead();
    lookup();
    return device.bytesRead() - before;
  };
  // No book has number 0, so this lookup runs through every header and gives the cost of a
  // complete scan.
  const std::uint64_t allHeaders = bytesReadBy([] { findBookByIndex(0, false); });
  const Bytes missing = idBytes("missing");
  EXPECT_EQ(bytesReadBy([&] { EXPECT_EQ(findBookById(missing.data()), 0); }), allHeaders);
  const Bytes fourth = idBytes("d");
  // Book 4 is the first of its file, so both lookups should stop before the header of "e".
  EXPECT_EQ(bytesReadBy([&] { EXPECT_EQ(findBookById(fourth.data()), 4); }),
            bytesReadBy([] { findBookByIndex(4, false); }));
}

TEST_F(LibraryScanTest, TheZeroIdIsNotFoundWithoutAnEmptyIdField) {
  put(kFirst, container({record("a")}));
  const Bytes zero(kBookIdSize, 0);
  EXPECT_EQ(findBookById(zero.data()), 0);
  put(kSecond, container({record("")}));
  EXPECT_EQ(findBookById(zero.data()), 2);
}

// Three stages build on one another: the number exists and is kept, the number is gone and book 1
// takes its place, no book is left and the index becomes -1. The last one checks text that the
// second one committed.
TEST_F(LibraryScanTest, ValidateKeepsTheSelectionOrFallsBackToTheFirstBook) {
  put(kFirst, container({record("a"), record("b"), record("c")}));
  currentBookIndex = 3;
  validateCurrentBook();
  EXPECT_EQ(currentBookIndex, 3);
  EXPECT_EQ(text(currentBook.id, kBookIdSize), "c");

  put(kFirst, container({record("a"), record("b")}));
  validateCurrentBook();
  EXPECT_EQ(currentBookIndex, 1);
  EXPECT_EQ(text(currentBook.id, kBookIdSize), "a");

  std::filesystem::remove(test::containerPath(folder.path(), kFirst));
  validateCurrentBook();
  EXPECT_EQ(currentBookIndex, -1);
  EXPECT_EQ(Bytes(currentBook.id, currentBook.id + kBookIdSize), Bytes(kBookIdSize, 0));
  EXPECT_EQ(text(currentBook.line1, kBookLineSize), "L1 a");  // the lines keep their text
}

TEST_F(LibraryScanTest, SelectingABookCommitsItOrFallsBackAsValidateDoes) {
  put(kFirst, container({record("a"), record("b"), record("c")}));
  struct Case {
    std::int32_t k;
    std::int32_t expectedIndex;
    const char* expectedId;
  };
  const Case cases[] = {{2, 2, "b"}, {3, 3, "c"}, {4, 1, "a"}, {0, 1, "a"}, {-1, 1, "a"}};
  for (const Case& c : cases) {
    selectBook(c.k);
    EXPECT_EQ(currentBookIndex, c.expectedIndex) << c.k;
    EXPECT_EQ(text(currentBook.id, kBookIdSize), c.expectedId) << c.k;
  }
  // With no container left there is no book 1 to fall back to, so the index ends at -1.
  std::filesystem::remove(test::containerPath(folder.path(), kFirst));
  selectBook(2);
  EXPECT_EQ(currentBookIndex, -1);
}

TEST_F(LibraryScanTest, MovingTheSelectionStopsAtTheEndsAndFallsBackWhenItsBookIsGone) {
  put(kFirst, container({record("a"), record("b"), record("c")}));
  // Adding 1 to this value does not fit in an int32_t. The expected outcome is still book 1, as
  // for the missing book 7.
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    std::int32_t from;
    std::int32_t offset;
    std::int32_t expectedIndex;
    const char* expectedId;
  };
  const Case cases[] = {
      {1, 1, 2, "b"},  {2, 1, 3, "c"},    {3, 1, 3, "c"},  // forward; the last book stays selected
      {3, -1, 2, "b"}, {2, -1, 1, "a"},                    // back
      {7, 1, 1, "a"},  {kMax, 1, 1, "a"},                  // the selected book is gone: book 1
  };
  for (const Case& c : cases) {
    currentBookIndex = c.from;
    moveSelection(c.offset);
    EXPECT_EQ(currentBookIndex, c.expectedIndex) << c.from << " " << c.offset;
    EXPECT_EQ(text(currentBook.id, kBookIdSize), c.expectedId) << c.from << " " << c.offset;
  }
  std::filesystem::remove(test::containerPath(folder.path(), kFirst));
  currentBookIndex = 1;
  moveSelection(1);
  EXPECT_EQ(currentBookIndex, -1);
}

// A launch selects book 1 by number only. currentBook stays empty until a book is committed, so
// currentBookIndex alone does not tell whether it can be read.
TEST_F(LibraryScanTest, ALoadStartsWithBookOneAndNothingCommitted) {
  EXPECT_EQ(currentBookIndex, 1);
  EXPECT_EQ(Bytes(currentBook.id, currentBook.id + kBookIdSize), Bytes(kBookIdSize, 0));
  EXPECT_EQ(currentBook.fileId, 0);
  EXPECT_EQ(currentBook.dataOffset, 0u);
}

// dataSize values that carry the next record's offset past 2^32 - 1 end the container's list
// after that book; the scan never returns to an earlier record.
TEST_F(LibraryScanTest, ADataSizePastTheLastOffsetEndsTheList) {
  constexpr std::uint32_t kFirstDataOffset = 4 + 16;  // after the magic and the header of "a"
  // The next record would start at 20 + dataSize. For the first value the 32-bit sum wraps to 19,
  // for the second to 0 and for the third to 4; the fourth gives 0xFFFFFFFF without wrapping.
  const std::uint32_t cases[] = {
      0xFFFFFFFFu,
      0xFFFFFFFFu - kFirstDataOffset + 1,  // wraps to offset 0
      0xFFFFFFFFu - kFirstDataOffset + 5,  // wraps to offset 4, the first record again
      0xFFFFFFFFu - kFirstDataOffset,      // lands on the last offset: nothing to read there
  };
  for (std::uint32_t dataSize : cases) {
    // Only 3 data bytes follow, whatever dataSize claims, so "hidden" really stands at offset 23
    // and must still not be listed.
    Bytes bytes = container(
        {rawRecord({"a" + std::string(1, '\0'), "L1 a" + std::string(1, '\0'), std::string(1, '\0'),
                    "L3" + std::string(1, '\0'), std::string(1, '\0')},
                   dataSize, 3),
         record("hidden")});
    put(kFirst, bytes);
    put(kSecond, container({record("next")}));
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "next"})) << dataSize;
    // Neither lookup can stop at a match, so both have to reach the end of the scan. If the offset
    // wrapped to 4, "a" would be read again and again and they would not return.
    EXPECT_FALSE(findBookByIndex(0, false));
    const Bytes missing = idBytes("missing");
    EXPECT_EQ(findBookById(missing.data()), 0);
  }
}

// A move by one book reads the selected book's header again and the one next to it, not every
// header from the first container: its firmware calls do not grow with the book's number.
TEST_F(LibraryScanTest, MovesByOneBookCostTheSameAtAnyNumber) {
  std::vector<Bytes> records;
  for (int b = 0; b < 30; ++b) records.push_back(record("b" + std::to_string(b), 200));
  // Containers side by side, the last at the last id: an absent id between them or after them
  // costs a fileSize call.
  for (std::int32_t fileId = kLastContainerFileId - 2; fileId <= kLastContainerFileId; ++fileId)
    put(fileId, container(records));
  struct Case {
    std::int32_t from;
    std::int32_t offset;
    std::int32_t to;
  };
  const Case cases[] = {{2, 1, 3},   {2, -1, 1},   {29, 1, 30}, {30, 1, 31}, {31, -1, 30},
                        {60, 1, 61}, {61, -1, 60}, {89, 1, 90}, {90, 1, 90}, {90, -1, 89}};
  for (const Case& c : cases) {
    selectBook(c.from);
    const std::uint64_t before = device.containerCalls();
    moveSelection(c.offset);
    EXPECT_EQ(currentBookIndex, c.to) << c.from << " " << c.offset;
    EXPECT_LE(device.containerCalls() - before, 16u) << c.from << " " << c.offset;
  }
}

// Every move of a walk over the whole library, next from book 1 to the last and on it, then
// previous back to book 1, within the same 16 calls: where the table of the records before the
// selected book runs out, across containers, and in a library of one container, whose next at
// the last book passes every absent id after it.
TEST_F(LibraryScanTest, EveryMoveOfAWalkOverTheLibraryStaysWithinSixteenCalls) {
  struct Layout {
    const char* name;
    std::int32_t firstId;
    std::int32_t containers;
    std::int32_t booksEach;
    std::uint32_t dataSize;  // 200: each header a block of its own; 3: several in a block
  };
  const Layout layouts[] = {
      {"three containers at the last ids", kLastContainerFileId - 2, 3, 30, 200},
      {"one container of 1,050 books", kFirst, 1, 1050, 200},
      {"21 containers of 50 small books", kFirst, 21, 50, 3},
  };
  for (const Layout& layout : layouts) {
    for (std::int32_t fileId = kFirst; fileId <= kLastContainerFileId; ++fileId)
      std::filesystem::remove(test::containerPath(folder.path(), fileId));
    for (std::int32_t c = 0; c < layout.containers; ++c) {
      std::vector<Bytes> records;
      for (std::int32_t b = 0; b < layout.booksEach; ++b)
        records.push_back(record(std::to_string(c * layout.booksEach + b + 1), layout.dataSize));
      put(layout.firstId + c, container(records));
    }
    const std::int32_t count = layout.containers * layout.booksEach;
    const auto move = [&](std::int32_t offset, std::int32_t to) {
      const std::uint64_t before = device.containerCalls();
      moveSelection(offset);
      const std::uint64_t calls = device.containerCalls() - before;
      if (currentBookIndex == to && text(currentBook.id, kBookIdSize) == std::to_string(to) &&
          calls <= 16)
        return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure()
             << layout.name << ": " << offset << " to " << to << " selected " << currentBookIndex
             << " in " << calls << " calls";
    };
    selectBook(1);
    for (std::int32_t k = 2; k <= count + 1; ++k) ASSERT_TRUE(move(1, std::min(k, count)));
    for (std::int32_t k = count - 1; k >= 1; --k) ASSERT_TRUE(move(-1, k));
  }
}

// Moves trust the selected book's place while its header reads there as committed. When a
// container changes before it, a refill of the table of preceding records that does not end
// where the table begins is dropped, and previous counts from the first container again: two
// records merged into one renumber every book after them, and by the end of the refill the
// selection follows the new numbers.
TEST_F(LibraryScanTest, ARefillThatMissesTheTableFallsBackToCountingAgain) {
  std::vector<Bytes> records;
  for (int b = 1; b <= 100; ++b) records.push_back(record(std::to_string(b)));
  put(kFirst, container(records));
  selectBook(100);
  std::vector<Bytes> merged = records;  // the same bytes, but for book 2's dataSize
  const Bytes second = record("2", static_cast<std::uint32_t>(3 + records[2].size()));
  merged[1] = Bytes(second.begin(), second.end() - static_cast<std::ptrdiff_t>(records[2].size()));
  put(kFirst, container(merged));
  // The table holds books 36 to 99; its refill begins at book 68 and ends a few keys later.
  for (std::int32_t k = 99; k >= 50; --k) moveSelection(-1);
  EXPECT_EQ(currentBookIndex, 50);
  // Record "3" is now book 2's data: book k is "k + 1" from book 3 on.
  EXPECT_EQ(text(currentBook.id, kBookIdSize), std::to_string(currentBookIndex + 1));
}

// The arrays differ only at index 3, so n = 4 is the first length that sees it. For 0 or a
// negative n nothing is compared, and that counts as equal.
TEST(BytesEqual, ComparesTheFirstNBytes) {
  const std::uint8_t a[] = {1, 2, 3, 4};
  const std::uint8_t b[] = {1, 2, 3, 5};
  struct Case {
    std::int32_t n;
    bool equal;
  };
  const Case cases[] = {{4, false}, {3, true}, {1, true}, {0, true}, {-5, true}};
  for (const Case& c : cases) EXPECT_EQ(bytesEqual(a, b, c.n), c.equal) << c.n;
}

}  // namespace
}  // namespace vexo
