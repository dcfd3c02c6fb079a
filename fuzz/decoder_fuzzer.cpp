// The LZHUF decoder and the page window on any stream bytes: the bytes are opened as a book and
// read with the reading screen's moves. Besides the sanitizers, every move must leave the line
// slots well-formed, a pass over the text must read each byte of the file at most once, and a page
// reached by scrolling must be the page a rewind to the same line shows.
#include <array>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "screens/line_arithmetic.h"
#include "storage/book_container.h"
#include "text/book_stream.h"
#include "text/page_window.h"
#include "text/text_source.h"

namespace vexo::fuzz {
namespace {

constexpr std::int32_t kBookFileId = kFirstContainerFileId;
constexpr std::size_t kMaxMoves = 32;
// Each rewind decodes the text again from its start.
constexpr int kMaxRewinds = 8;
// decodeBegin reads the four header bytes even past the end, a refill two bytes ahead.
constexpr std::uint64_t kReadsPastTheEnd = 8;

using Page = std::array<std::array<std::uint8_t, kLineSlotSize>, kPageLines>;

Page currentPage() {
  Page page{};
  for (std::int32_t slot = 0; slot < kPageLines; ++slot) {
    std::memcpy(page[static_cast<std::size_t>(slot)].data(), lineSlot(slot), kLineSlotSize);
  }
  return page;
}

class OpenBook {
 public:
  OpenBook(sim::Device& device, std::uint64_t streamBytes)
      : device_(device), streamBytes_(streamBytes) {}

  bool canRewind() const { return rewinds_ < kMaxRewinds; }
  int passes() const { return rewinds_; }
  std::int32_t topLine() const { return topLine_; }
  bool atEnd() const { return atEnd_; }

  void gotoLine(std::int32_t n) {
    ++rewinds_;
    passBytes_ = device_.bytesRead();
    passCalls_ = device_.fileReadCalls();
    rewindText();
    if (n > 1) skipLines(n - 1);
    topLine_ = n;
    atEnd_ = advancePage();
  }
  void lineDown() {
    if (atEnd_) return;
    atEnd_ = scrollOneLine();
    topLine_ = addLines(topLine_, 1);
  }
  void pageDown() {
    if (atEnd_) return;
    atEnd_ = advancePage();
    topLine_ = addLines(topLine_, kPageLines);
  }
  void gotoEnd() {
    while (!atEnd_) pageDown();
  }
  void move(std::uint8_t code) {
    switch (code % 6) {
      case 0:
        lineDown();
        break;
      case 1:
        pageDown();
        break;
      case 2:
        if (canRewind()) gotoLine(std::max(1, addLines(topLine_, -1)));
        break;
      case 3:
        if (canRewind()) gotoLine(std::max(1, addLines(topLine_, -kPageLines)));
        break;
      case 4:
        if (canRewind()) gotoLine(1);
        break;
      default:
        gotoEnd();
        break;
    }
  }
  // One pass from a rewind reads the stream at most once, a block per read, and stops soon after
  // its file ends.
  void checkPass() const {
    check(device_.bytesRead() - passBytes_ <= streamBytes_, "a pass read a byte of the book twice");
    const std::uint64_t blocks = (streamBytes_ + kStreamBlockSize - 1) / kStreamBlockSize;
    check(device_.fileReadCalls() - passCalls_ <= blocks + kReadsPastTheEnd,
          "a pass read less than a block at a time, or went on reading past the end of the book");
  }

 private:
  sim::Device& device_;
  std::uint64_t streamBytes_;
  std::uint64_t passBytes_ = 0;
  std::uint64_t passCalls_ = 0;
  int rewinds_ = 0;
  std::int32_t topLine_ = 1;
  bool atEnd_ = false;
};

}  // namespace
}  // namespace vexo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexo;
  using namespace vexo::fuzz;
  const std::vector<Chunk> chunks = splitChunks(data, size);
  ByteReader moves(chunkBytes(chunks, kOperationsTag));
  const std::span<const std::uint8_t> book = chunkBytes(chunks, 0);

  sim::Device& device = freshDevice();
  device.files().setContents(kBookFileId, book);
  // The stream may begin anywhere near the start, even past the end of the file.
  const std::uint32_t dataOffset = moves.take() % 8;
  openStream(kBookFileId, dataOffset);
  OpenBook open(device, book.size() > dataOffset ? book.size() - dataOffset : 0);
  open.gotoLine(1);
  checkLineSlots();
  open.checkPass();
  for (std::size_t i = 0; i < kMaxMoves && !moves.empty(); ++i) {
    open.move(moves.take());
    checkLineSlots();
    open.checkPass();
  }
  closeStream();
  // The last 60 window bytes are not reset by a rewind, and a damaged stream may read them before
  // it writes them: only a page of the first pass is compared, with a fresh launch's first pass.
  if (!open.atEnd() && open.passes() == 1) {
    const Page scrolled = currentPage();
    const std::int32_t topLine = open.topLine();
    freshDevice().files().setContents(kBookFileId, book);
    openStream(kBookFileId, dataOffset);
    OpenBook again(device, 0);
    again.gotoLine(topLine);
    closeStream();
    check(!again.atEnd(), "a rewind to the same line met the end of the text");
    check(currentPage() == scrolled,
          "scrolling and rewinding to the same line show different pages");
  }
  check(device.files().openHandleCount() == 0, "a file stayed open");
  return 0;
}
