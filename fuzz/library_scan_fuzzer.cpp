// The library scan over any contents of the 21 container files. Every lookup must agree with the
// book tool's reader of containers, leave no file open, and read no more than the containers
// hold; a failed lookup changes nothing.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "storage/library_scan.h"

namespace vexo::fuzz {
namespace {

// Lookups beyond these numbers and ids add time, not cases.
constexpr std::int32_t kMaxLookups = 48;
constexpr std::size_t kMaxIdLookups = 6;

// Bounds the cost of lookups: begin notes the device's counters, and end checks how far they have
// moved since. The two must enclose the lookups closely, as any other file access in between would
// be counted too.
class Scans {
 public:
  Scans(sim::Firmware& device, std::uint64_t libraryBytes)
      : device_(device), libraryBytes_(libraryBytes) {}

  // One lookup opens each container at most twice and reads at most its bytes.
  void begin() {
    bytes_ = device_.bytesRead();
    calls_ = device_.fileReadCalls();
  }
  void end(std::uint64_t lookups) const {
    // The extra 4 bytes for each of the 21 containers add 84. A library of 1000 bytes thus allows
    // 1084 bytes and 1084 + 42 = 1126 read calls per lookup.
    const std::uint64_t perLookup = libraryBytes_ + 4 * kContainerTags;
    check(device_.bytesRead() - bytes_ <= lookups * perLookup,
          "a lookup read more than the containers hold");
    check(device_.fileReadCalls() - calls_ <= lookups * (perLookup + 2 * kContainerTags),
          "a lookup called fileRead more often than the containers have bytes");
    check(device_.files().openHandleCount() == 0, "a lookup left a file open");
  }

 private:
  sim::Firmware& device_;
  std::uint64_t libraryBytes_;
  std::uint64_t bytes_ = 0;
  std::uint64_t calls_ = 0;
};

// Gives the book's number from 1, or 0 when no book has the id, as findBookById is expected to. Of
// several books with the same id the first wins.
std::int32_t lowestWithId(const std::vector<LibraryBook>& books, const std::uint8_t* id) {
  for (std::size_t k = 0; k < books.size(); ++k) {
    if (std::equal(books[k].id.begin(), books[k].id.end(), id))
      return static_cast<std::int32_t>(k + 1);
  }
  return 0;
}

}  // namespace
}  // namespace vexo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexo;
  using namespace vexo::fuzz;
  const std::vector<Chunk> chunks = splitChunks(data, size);
  sim::Firmware& device = firmwareWithFilesOf(chunks);
  // The expected books and the size of the library are taken before the first begin, so this
  // reading stays out of the measured counts.
  const std::vector<LibraryBook> books = readLibrary(device.files());
  const auto bookCount = static_cast<std::int32_t>(books.size());
  Scans scans(device, containerBytes(device.files()));

  // The range goes past both ends. With 3 books it runs from -1 to 4, and -1, 0 and 4 must fail;
  // with 100 books it stops at 49, which must be found.
  for (std::int32_t k = -1; k <= std::min(bookCount, kMaxLookups) + 1; ++k) {
    const CurrentBook before = currentBook;
    scans.begin();
    const bool found = findBookByIndex(k, true);
    scans.end(1);
    check(found == (k >= 1 && k <= bookCount),
          "findBookByIndex disagrees on whether the book exists");
    if (found) {
      check(isCurrentBook(books[static_cast<std::size_t>(k - 1)]),
            "findBookByIndex committed another book");
    } else {
      check(std::memcmp(&before, &currentBook, sizeof before) == 0,
            "a failed lookup changed the current book");
    }
  }

  ByteReader operations(chunkBytes(chunks, kOperationsTag));
  for (std::size_t i = 0; i < kMaxIdLookups; ++i) {
    std::uint8_t id[kBookIdSize] = {};
    // A missing id costs a lookup of every book, each from the first: only for small libraries.
    const bool knownId = operations.take() % 2 == 0 || bookCount > kMaxLookups;
    if (!books.empty() && knownId) {
      // The choice is kept to the first 48 books, which bounds the number of lookups that the id
      // search may need.
      const auto candidates = std::min<std::size_t>(books.size(), kMaxLookups);
      const LibraryBook& book = books[operations.take() % candidates];
      std::copy(book.id.begin(), book.id.end(), id);
    } else if (bookCount <= kMaxLookups) {
      for (std::uint8_t& byte : id) byte = operations.take();
    }
    const std::int32_t expected = lowestWithId(books, id);
    scans.begin();
    const std::int32_t k = findBookById(id);
    // Finding book 5 may cost five lookups. A missing id may cost one for each book and one more
    // that finds the end.
    scans.end(static_cast<std::uint64_t>(expected == 0 ? bookCount + 1 : expected));
    check(k == expected, "findBookById found another number");
    if (k > 0)
      check(isCurrentBook(books[static_cast<std::size_t>(k - 1)]),
            "findBookById committed another book");
  }

  // Any 32-bit number may be selected, negative ones included; without bytes left it is book 1.
  currentBookIndex = operations.empty() ? 1 : operations.takeInt32();
  const std::int32_t selected = currentBookIndex;
  scans.begin();
  validateCurrentBook();
  // Two lookups are allowed, one for the selected number and one for the fallback to book 1.
  scans.end(2);
  if (selected >= 1 && selected <= bookCount) {
    check(currentBookIndex == selected &&
              isCurrentBook(books[static_cast<std::size_t>(selected - 1)]),
          "validateCurrentBook moved off a book that exists");
  } else if (bookCount > 0) {
    check(currentBookIndex == 1 && isCurrentBook(books[0]),
          "validateCurrentBook did not fall back to book 1");
  } else {
    // With an empty library the index becomes -1 and the id is zeroed, so no earlier book remains
    // selected.
    const std::uint8_t zero[kBookIdSize] = {};
    check(currentBookIndex == -1 && std::memcmp(currentBook.id, zero, kBookIdSize) == 0,
          "validateCurrentBook kept a book where there is none");
  }
  return 0;
}
