#include "tools/library/library_books.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/little_endian.h"
#include "sim/cpus/native_applet.h"
#include "sim/firmware/firmware.h"
#include "storage/library_scan.h"
#include "storage/preceding_records.h"
#include "storage/record_checkpoints.h"
#include "tests/support/library_builder.h"
#include "tests/support/temp_folder.h"

namespace vexo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Makes libraries for the scan to disagree on: containers missing, foreign or cut short, records
// whose fields lack their NUL, data that runs past the end of the file or past 4 GiB, ids shared
// by several books, and bytes flipped or appended at random.
class LibraryGenerator {
 public:
  explicit LibraryGenerator(std::uint32_t seed) : random_(seed) {}

  void write(const std::filesystem::path& folder) {
    for (std::int32_t fileId = kFirstContainerFileId; fileId <= kLastContainerFileId; ++fileId) {
      const std::filesystem::path path = test::containerPath(folder, fileId);
      const unsigned kind = below(100);
      if (kind < 40) continue;  // absent
      if (kind < 42) {
        std::filesystem::create_directory(path);
      } else if (kind < 46) {
        test::writeBytes(path, noise(below(12)));  // foreign, or shorter than the magic
      } else if (kind < 48) {
        test::writeBytes(path, {'V', 'B', 'D', '2', 0, 0, 0, 0, 0, 0, 0, 0, 0});
      } else {
        test::writeBytes(path, damaged(container()));
      }
    }
  }

 private:
  unsigned below(unsigned bound) {
    return std::uniform_int_distribution<unsigned>(0, bound - 1)(random_);
  }
  bool chance(unsigned percent) { return below(100) < percent; }

  Bytes noise(std::size_t size) {
    Bytes bytes(size);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(below(256));
    return bytes;
  }

  // A field of `length` bytes of text; with `length` at the field's limit there is no room for
  // the NUL, and the scan must reject it.
  void appendField(Bytes& bytes, std::size_t length, std::size_t limit) {
    for (std::size_t i = 0; i < length; ++i) {
      bytes.push_back(static_cast<std::uint8_t>(chance(70) ? 'a' + below(4) : 1 + below(255)));
    }
    if (length < limit) bytes.push_back(0);
  }
  std::size_t fieldLength(std::size_t limit) {
    return chance(10) ? limit - 1 + below(2) : below(static_cast<unsigned>(limit / 3));
  }

  Bytes container() {
    Bytes bytes(std::begin(kContainerMagic), std::end(kContainerMagic));
    const unsigned records = below(7);
    for (unsigned r = 0; r < records; ++r) {
      // Few distinct ids, so that several books share one.
      const std::size_t idLength = chance(8) ? kBookIdSize : below(3);
      appendField(bytes, idLength, kBookIdSize);
      for (int line = 0; line < 4; ++line)
        appendField(bytes, fieldLength(kBookLineSize), kBookLineSize);
      const std::size_t data = below(40);
      std::uint32_t dataSize = static_cast<std::uint32_t>(data);
      if (chance(6)) dataSize += 1 + below(100);          // past the end of the file
      if (chance(3)) dataSize = 0xFFFFFFF0u - below(16);  // past 4 GiB
      common::appendLe32(bytes, dataSize);
      const Bytes stream = noise(data);
      bytes.insert(bytes.end(), stream.begin(), stream.end());
    }
    return bytes;
  }

  Bytes damaged(Bytes bytes) {
    if (chance(20)) bytes.resize(below(static_cast<unsigned>(bytes.size()) + 1));
    if (chance(10) && !bytes.empty()) bytes[below(static_cast<unsigned>(bytes.size()))] ^= 0x5A;
    if (chance(10)) {
      const Bytes tail = noise(below(30));
      bytes.insert(bytes.end(), tail.begin(), tail.end());
    }
    return bytes;
  }

  std::mt19937 random_;
};

std::string fieldText(const std::uint8_t* field, std::size_t size) {
  const auto* chars = reinterpret_cast<const char*>(field);
  return std::string(chars, strnlen(chars, size));
}

// What the applet's scan commits for book k, in the host reader's terms.
struct ScannedBook {
  std::int32_t fileId;
  std::string id;
  std::array<std::string, 4> lines;
  std::uint64_t dataOffset;
  std::uint32_t dataSize;
  bool operator==(const ScannedBook&) const = default;
};

ScannedBook committed() {
  return {
      currentBook.fileId,
      fieldText(currentBook.id, kBookIdSize),
      {fieldText(currentBook.line1, kBookLineSize), fieldText(currentBook.line2, kBookLineSize),
       fieldText(currentBook.line3, kBookLineSize), fieldText(currentBook.line4, kBookLineSize)},
      currentBook.dataOffset,
      currentBook.dataSize};
}

ScannedBook readBy(const tools::LibraryBook& book) {
  return {book.fileId, book.id, book.lines, book.dataOffset, book.dataSize};
}

// The applet's scan, run on the simulated handheld, against the host reader's view of the same
// files: the same books under the same numbers, and the same number for every id looked up.
void expectTheScansView(const tools::LibraryBooks& library, const std::string& seed) {
  const std::vector<tools::LibraryBook>& books = library.books();
  for (std::size_t k = 0; k < books.size(); ++k) {
    const auto number = static_cast<std::int32_t>(k + 1);
    ASSERT_EQ(books[k].number, number) << seed;
    ASSERT_TRUE(findBookByIndex(number, true)) << seed << ": book " << number;
    EXPECT_EQ(committed(), readBy(books[k])) << seed << ": book " << number;
  }
  EXPECT_FALSE(findBookByIndex(static_cast<std::int32_t>(books.size() + 1), true)) << seed;

  std::vector<std::string> ids = {"", "a", "ab", "none"};
  for (const tools::LibraryBook& book : books) ids.push_back(book.id);
  for (const std::string& id : ids) {
    std::uint8_t field[kBookIdSize] = {};
    std::memcpy(field, id.data(), id.size());
    const std::optional<tools::LibraryBook> found = library.byId(id);
    EXPECT_EQ(findBookById(field), found ? found->number : 0) << seed << ": id '" << id << "'";
  }
}

TEST(LibraryBooks, SeeTheBooksTheScanSeesInRandomAndDamagedLibraries) {
  std::size_t booksSeen = 0;
  std::size_t cutOff = 0;
  for (std::uint32_t seed = 1; seed <= 100; ++seed) {
    test::TempFolder folder;
    LibraryGenerator(seed).write(folder.path());
    sim::Firmware device{folder.path()};
    sim::NativeApplet().loadImage();

    const tools::LibraryBooks library(folder.path());
    expectTheScansView(library, "seed " + std::to_string(seed));
    booksSeen += library.books().size();
    for (const tools::LibraryBook& book : library.books()) cutOff += book.dataCutOff ? 1 : 0;

    // Each container alone, as a file named on the command line, is served as the first id.
    for (const tools::LibraryContainer& container : library.containers()) {
      if (container.index.state != tools::ContainerState::Container) continue;
      const test::TempFolder empty;
      sim::Firmware alone{empty.path()};
      alone.mapFile(kFirstContainerFileId, container.file.path);
      sim::NativeApplet().loadImage();
      expectTheScansView(tools::LibraryBooks(container.file.path),
                         "seed " + std::to_string(seed) + ", " +
                             container.file.path.filename().string() + " alone");
      EXPECT_EQ(tools::containerIndexOf(test::readBytes(container.file.path)).records.size(),
                container.index.records.size());
    }
  }
  // The generator must make both kinds of case, or the comparison proves little.
  EXPECT_GT(booksSeen, 1000u);
  EXPECT_GT(cutOff, 50u);
}

// The library screen's moves by one book, which start from the selected book's record rather
// than from the first container, against the host reader's numbering of the library in `folder`:
// next selects book k + 1 and stays on the last book, previous selects book k - 1, whatever the
// damage. Down to the last book and back to the first, then a random walk from a book found by
// its id, as a start-up finds the saved one. Returns the number of books.
std::size_t expectMovesAsTheHostReaderNumbers(const std::filesystem::path& folder,
                                              std::mt19937& random, const std::string& where) {
  sim::Firmware device{folder};
  sim::NativeApplet().loadImage();
  const tools::LibraryBooks library(folder);
  const std::vector<tools::LibraryBook>& books = library.books();
  const auto count = static_cast<std::int32_t>(books.size());
  const auto expectBook = [&](std::int32_t k, const std::string& move) {
    if (currentBookIndex != k) {
      return ::testing::AssertionFailure()
             << where << ", " << move << ": book " << currentBookIndex << " selected, not " << k;
    }
    if (committed() != readBy(books[static_cast<std::size_t>(k - 1)]))
      return ::testing::AssertionFailure() << where << ", " << move << ": another record";
    if (device.files().openHandleCount() != 0)
      return ::testing::AssertionFailure() << where << ", " << move << ": a file left open";
    return ::testing::AssertionSuccess();
  };
  selectBook(1);
  if (count == 0) {
    EXPECT_EQ(currentBookIndex, -1) << where;
    return 0;
  }
  for (std::int32_t k = 2; k <= count + 1; ++k) {
    moveSelection(1);
    const ::testing::AssertionResult result =
        expectBook(std::min(k, count), "next to " + std::to_string(k));
    if (!result) {
      ADD_FAILURE() << result.message();
      return books.size();
    }
  }
  for (std::int32_t k = count - 1; k >= 1; --k) {
    moveSelection(-1);
    const ::testing::AssertionResult result = expectBook(k, "previous to " + std::to_string(k));
    if (!result) {
      ADD_FAILURE() << result.message();
      return books.size();
    }
  }
  const std::int32_t start = 1 + static_cast<std::int32_t>(random() % books.size());
  std::uint8_t field[kBookIdSize] = {};
  const std::string& id = books[static_cast<std::size_t>(start - 1)].id;
  std::memcpy(field, id.data(), id.size());
  std::int32_t k = library.byId(id)->number;
  selectBook(findBookById(field));
  EXPECT_TRUE(expectBook(k, "found by id"));
  for (int step = 0; step < 300; ++step) {
    const bool forward = random() % 5 < 2;
    if (!forward && k == 1) continue;  // the screen moves nowhere from book 1
    moveSelection(forward ? 1 : -1);
    k = forward ? std::min(k + 1, count) : k - 1;
    const ::testing::AssertionResult result = expectBook(k, "step " + std::to_string(step));
    if (!result) {
      ADD_FAILURE() << result.message();
      break;
    }
  }
  return books.size();
}

// Zero-filled tails of many empty books run the table of the records before the selected one out,
// so that previous also has to find them again.
TEST(LibraryBooks, MovesByOneBookSelectTheBooksTheHostReaderNumbers) {
  std::size_t refillingLibraries = 0;
  for (std::uint32_t seed = 1; seed <= 100; ++seed) {
    test::TempFolder folder;
    LibraryGenerator(seed).write(folder.path());
    std::mt19937 random(seed);
    for (std::int32_t fileId = kFirstContainerFileId; fileId <= kLastContainerFileId; ++fileId) {
      const std::filesystem::path path = test::containerPath(folder.path(), fileId);
      if (!std::filesystem::is_regular_file(path) || random() % 3 != 0) continue;
      Bytes bytes = test::readBytes(path);
      bytes.resize(bytes.size() + 9 * (random() % 150), 0);
      test::writeBytes(path, bytes);
    }
    const std::size_t count =
        expectMovesAsTheHostReaderNumbers(folder.path(), random, "seed " + std::to_string(seed));
    if (count > kPrecedingRecordCapacity) ++refillingLibraries;
  }
  EXPECT_GT(refillingLibraries, 20u);
}

// One container of hundreds to thousands of records at any id, the table of checkpoints halved
// on the way, now and then cut short anywhere; sometimes a small container of empty books
// after it.
TEST(LibraryBooks, MovesInALibraryOfOneLongContainerSelectTheBooksTheHostReaderNumbers) {
  std::size_t halvingLibraries = 0;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    test::TempFolder folder;
    std::mt19937 random(seed);
    const auto below = [&](std::uint32_t bound) {
      return static_cast<std::uint32_t>(random() % bound);
    };
    Bytes bytes(std::begin(kContainerMagic), std::end(kContainerMagic));
    const std::uint32_t records = 200 + below(2800);
    for (std::uint32_t r = 0; r < records; ++r) {
      for (const std::uint32_t limit : {9u, 19u, 19u, 19u, 19u}) {
        bytes.resize(bytes.size() + below(limit), static_cast<std::uint8_t>('a' + below(26)));
        bytes.push_back(0);
      }
      const std::uint32_t dataSize = below(4) == 0 ? 150 + below(200) : below(20);
      common::appendLe32(bytes, dataSize);
      bytes.resize(bytes.size() + dataSize, 0x5A);
    }
    if (below(3) == 0) bytes.resize(bytes.size() - below(static_cast<std::uint32_t>(bytes.size())));
    const std::int32_t fileId =
        kFirstContainerFileId +
        static_cast<std::int32_t>(below(kLastContainerFileId - kFirstContainerFileId));
    test::writeBytes(test::containerPath(folder.path(), fileId), bytes);
    if (below(2) == 0) {
      Bytes small(std::begin(kContainerMagic), std::end(kContainerMagic));
      small.resize(small.size() + 9 * (1 + below(80)), 0);
      test::writeBytes(test::containerPath(folder.path(), fileId + 1), small);
    }
    const std::size_t count =
        expectMovesAsTheHostReaderNumbers(folder.path(), random, "seed " + std::to_string(seed));
    if (count > 2 * kCheckpointCapacity) ++halvingLibraries;
  }
  EXPECT_GT(halvingLibraries, 6u);
}

}  // namespace
}  // namespace vexo
