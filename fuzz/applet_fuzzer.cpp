// The whole applet through the simulated firmware: any library folder (21 containers and a state
// file) and any row of keys, relaunches among them. After every step the screen must be one of
// the two, the line slots well-formed, the state file a store whose record 0 holds the state in
// memory, the work bounded by the size of the files, painting free of file reads, a relaunch
// must keep every bookmark the store holds, and restoring a bookmark must show the page that was
// shown when it was saved.
#include <array>
#include <cstring>
#include <map>
#include <optional>

#include "fuzz/fuzz_support.h"
#include "screens/bookmark_prompt.h"
#include "screens/key_codes.h"
#include "screens/reading_position.h"
#include "screens/reading_screen.h"
#include "screens/ui_mode.h"
#include "storage/library_scan.h"
#include "storage/record_store.h"
#include "text/book_stream.h"
#include "text/lzhuf_decoder.h"
#include "text/text_source.h"
#include "tools/codec/lzhuf_encoder.h"

namespace vexo::fuzz {
namespace {

constexpr std::size_t kMaxSteps = 48;
constexpr std::array<std::uint16_t, 16> kKeys = {
    KEY_0, KEY_1, KEY_2,    KEY_3,    KEY_4,    KEY_5,    KEY_6,      KEY_7,
    KEY_8, KEY_9, KEY_STAR, KEY_HASH, KEY_NEXT, KEY_PREV, KEY_SELECT, KEY_BACK};
constexpr std::uint16_t kKeyReleased = 0x102;
// A step saves a handful of times, each with a few record walks: far below this many passes over
// the state file.
constexpr std::uint64_t kStatePassesPerStep = 64;
// A restore and a relaunch each decode the text up to twice; a forward move once.
constexpr std::uint64_t kTextPassesPerStep = 4;

struct Step {
  bool relaunch = false;
  std::uint16_t code = 0;
  std::uint16_t type = kKeyPressed;
};

Step stepOf(std::uint8_t byte) {
  Step step;
  const std::uint32_t choice = byte % 18u;
  if (choice == 16) {
    step.relaunch = true;
  } else {
    step.code = kKeys[choice == 17 ? (byte / 18u) % kKeys.size() : choice];
    if (choice == 17)
      step.type = kKeyReleased;
    else if (byte >= 0xC0)
      step.type = kKeyRepeated;
  }
  return step;
}

class Library {
 public:
  explicit Library(sim::Firmware& device) : device_(device) {
    books_ = static_cast<std::uint64_t>(readLibrary(device.files()).size());
    containerBytes_ = containerBytes(device.files());
    for (std::int32_t id = kFirstContainerFileId; id <= kLastContainerFileId; ++id) {
      largestContainer_ = std::max<std::uint64_t>(largestContainer_, device.files().size(id));
    }
    const std::optional<Bytes> first = device.files().contents(kFirstContainerFileId);
    firstIsContainer_ = first && first->size() >= 4 &&
                        std::equal(first->begin(), first->begin() + 4, kContainerMagic);
  }

  void begin() {
    bytes_ = device_.bytesRead();
    firstOpens_ = device_.files().openCount(kFirstContainerFileId);
  }
  // Every lookup opens the first container once, twice when it is one. The most a step looks
  // up: a relaunch that resumes by id, then falls back to the library and finds its book by id.
  void end() const {
    const std::uint64_t lookups = (device_.files().openCount(kFirstContainerFileId) - firstOpens_) /
                                  (firstIsContainer_ ? 2 : 1);
    check(lookups <= 2 * (books_ + 1) + 4, "a step looked up more books than the library holds");
    const std::uint64_t stateBytes = device_.files().size(sim::kStateFileId) + 256;
    const std::uint64_t bound = lookups * (containerBytes_ + 4 * kContainerTags) +
                                kTextPassesPerStep * largestContainer_ +
                                kStatePassesPerStep * stateBytes;
    check(device_.bytesRead() - bytes_ <= bound,
          "a step read more than its lookups, passes and saves explain");
  }

 private:
  sim::Firmware& device_;
  std::uint64_t books_ = 0;
  std::uint64_t containerBytes_ = 0;
  std::uint64_t largestContainer_ = 0;
  bool firstIsContainer_ = false;
  std::uint64_t bytes_ = 0;
  std::uint64_t firstOpens_ = 0;
};

void checkScreen(const sim::Firmware& device) {
  const UiMode mode = uiMode();
  check(mode == UiMode::Library || mode == UiMode::Reading, "no screen is active");
  check(device.files().openHandleCount() == (mode == UiMode::Reading ? 1u : 0u),
        "files stay open beyond the open book");
  checkLineSlots();
  checkStateStore(device.files());
}

// The bookmarks a relaunch must find again: those the store holds whole.
std::array<bool, kBookmarkSlotCount> persistedSlots(const sim::Firmware& device) {
  std::array<bool, kBookmarkSlotCount> persisted{};
  const Bytes file = device.files().contents(sim::kStateFileId).value_or(Bytes{});
  const LoadedState stored = expectedLoad(file);
  const StoreView view = readStore(file);
  if (view.records.empty()) return persisted;
  const std::size_t record0 = std::min<std::size_t>(view.records[0].capacity, view.records[0].used);
  for (std::int32_t n = 1; n <= kBookmarkSlotCount; ++n) {
    const PositionRecord& slot = savedState.slots[n - 1];
    const std::size_t end =
        offsetof(SavedState, slots) + static_cast<std::size_t>(n) * sizeof(PositionRecord);
    const bool inRecord0 = n < kBookmarkSlotCount && end <= record0;
    const bool sameInStore = std::memcmp(&stored.state.slots[n - 1], &slot, sizeof slot) == 0;
    persisted[static_cast<std::size_t>(n - 1)] =
        (inRecord0 || n == kBookmarkSlotCount) && sameInStore;
  }
  return persisted;
}

// Texts decoded on the side for a bookmark's page; longer ones are not compared.
constexpr std::size_t kMaxSideText = 1 << 20;

bool sameBook(const LibraryBook& book, std::int32_t fileId, std::uint32_t dataOffset) {
  return book.fileId == fileId && book.dataOffset == dataOffset;
}

// The page that opening the book at this top line shows, found on the side. None for a book
// shorter than a page, whose page keeps lines of what was shown before it, and for a book that is
// not as the book tool writes it, which may read window bytes that a rewind leaves as they were.
std::optional<Page> pageAtLine(const sim::FileStore& files, const LibraryBook& book,
                               std::int32_t topLine) {
  const std::optional<Bytes> file = files.contents(book.fileId);
  if (!file || book.dataOffset > file->size() || book.dataSize > file->size() - book.dataOffset)
    return std::nullopt;
  const AppletStateAside aside;
  openStream(book.fileId, book.dataOffset);
  std::optional<Page> page;
  rewindText();
  Bytes text;
  while (!decodeAtEnd() && text.size() < kMaxSideText) text.push_back(decodeNextByte());
  const auto stream = file->begin() + book.dataOffset;
  const bool asTheToolWrites = decodeAtEnd() && !decodeInputExhausted() &&
                               tools::compressBytes(text) == Bytes(stream, stream + book.dataSize);
  rewindText();
  bool longerThanAPage = true;
  for (std::int32_t i = 0; i < kPageLines && longerThanAPage; ++i)
    longerThanAPage = !scrollOneLine();
  if (asTheToolWrites && longerThanAPage) {
    gotoLine(topLine);
    page = currentPage();
  }
  closeStream();
  return page;
}

// The bookmarks saved in this run whose page can be compared when they are restored.
class SavedPages {
 public:
  explicit SavedPages(const sim::Firmware& device) : device_(device) {}

  // Called before each key step; returns the slot a digit in the open prompt acts on, if any.
  static std::optional<std::int32_t> slotOf(const Step& step) {
    if (step.relaunch || !isScreenKeyType(step.type) || promptMode() == PromptMode::None ||
        step.code < KEY_1 || step.code > KEY_9)
      return std::nullopt;
    return step.code - KEY_0;
  }

  // After a Save into slot n: the slot holds the open book and its top line; the page shown is
  // kept when it is the page that line shows (a top line from a damaged state file may not be).
  void saved(std::int32_t n) {
    pages_.erase(n);
    const std::vector<LibraryBook> books = readLibrary(device_.files());
    const PositionRecord& slot = savedState.slots[n - 1];
    check(std::memcmp(slot.bookId, currentBook.id, kBookIdSize) == 0,
          "a bookmark saved another book than the open one");
    check(slot.topLine == readingPosition.topLine, "a bookmark saved another line than the page's");
    for (const LibraryBook& book : books) {
      if (!sameBook(book, currentBook.fileId, currentBook.dataOffset)) continue;
      const std::optional<Page> page = pageAtLine(device_.files(), book, slot.topLine);
      if (page && *page == currentPage()) pages_[n] = {book, slot, *page};
      return;
    }
  }

  // After a Restore from slot n, which held `slot` before the key.
  void restored(std::int32_t n, const PositionRecord& slot) const {
    const auto it = pages_.find(n);
    if (it == pages_.end() || std::memcmp(&slot, &it->second.slot, sizeof slot) != 0) return;
    const SavedPage& saved = it->second;
    // The restore opens the first book with the saved id.
    for (const LibraryBook& book : readLibrary(device_.files())) {
      if (!std::equal(book.id.begin(), book.id.end(), slot.bookId)) continue;
      if (!sameBook(book, saved.book.fileId, saved.book.dataOffset)) return;
      check(uiMode() == UiMode::Reading, "restoring a bookmark opened no book");
      check(sameBook(book, currentBook.fileId, currentBook.dataOffset),
            "restoring a bookmark opened another book");
      check(readingPosition.topLine == slot.topLine, "restoring a bookmark went to another line");
      check(currentPage() == saved.page,
            "restoring a bookmark showed another page than the one saved");
      return;
    }
  }

 private:
  struct SavedPage {
    LibraryBook book;
    PositionRecord slot;
    Page page;
  };
  const sim::Firmware& device_;
  std::map<std::int32_t, SavedPage> pages_;
};

}  // namespace
}  // namespace vexo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexo;
  using namespace vexo::fuzz;
  const std::vector<Chunk> chunks = splitChunks(data, size);
  sim::Firmware& device = firmwareWithFilesOf(chunks);
  Library library(device);

  library.begin();
  device.launch();
  library.end();
  checkScreen(device);

  SavedPages savedPages(device);
  ByteReader keys(chunkBytes(chunks, kKeysTag));
  for (std::size_t i = 0; i < kMaxSteps && !keys.empty(); ++i) {
    const Step step = stepOf(keys.take());
    const std::optional<std::int32_t> slot = SavedPages::slotOf(step);
    const PromptMode prompt = promptMode();
    const PositionRecord slotBefore = slot ? savedState.slots[*slot - 1] : PositionRecord{};
    library.begin();
    if (step.relaunch) {
      const std::array<bool, kBookmarkSlotCount> persisted = persistedSlots(device);
      const SavedState before = savedState;
      device.relaunch();
      for (std::size_t n = 0; n < persisted.size(); ++n) {
        if (!persisted[n]) continue;
        check(std::memcmp(&savedState.slots[n], &before.slots[n], sizeof(PositionRecord)) == 0,
              "a relaunch lost a bookmark the store held");
      }
    } else {
      device.pressKey(step.code, step.type);
    }
    library.end();
    // The tick repaints: painting reads no file, and nothing draws outside a paint.
    const std::uint64_t readBeforePaint = device.bytesRead();
    device.tick();
    check(device.bytesRead() == readBeforePaint, "a paint read a file");
    check(device.strayDrawCalls() == 0, "something drew outside a paint");
    checkScreen(device);
    if (slot && prompt == PromptMode::Save) savedPages.saved(*slot);
    if (slot && prompt == PromptMode::Restore) savedPages.restored(*slot, slotBefore);
  }
  device.destroy();
  return 0;
}
