// The LZHUF decoder and the page window on any stream bytes: the bytes are opened as a book and
// read with the reading screen's moves. Besides the sanitizers, every move must leave the line
// slots well-formed, a pass over the text must read each byte of the file at most once, a page
// reached by scrolling must be the page a rewind to the same line shows, and the lines of a pass
// joined back must be the text less what the font cannot show.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "fuzz/fuzz_support.h"
#include "screens/line_arithmetic.h"
#include "storage/book_container.h"
#include "text/book_stream.h"
#include "text/lzhuf_decoder.h"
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
// Longer texts (a short stream may decode to megabytes) are not joined back: it would take long.
constexpr std::size_t kMaxJoinedText = 1 << 18;
constexpr std::uint8_t kSpace = 0x20;

class OpenBook {
 public:
  OpenBook(sim::Firmware& device, std::uint64_t streamBytes)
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
  sim::Firmware& device_;
  std::uint64_t streamBytes_;
  std::uint64_t passBytes_ = 0;
  std::uint64_t passCalls_ = 0;
  int rewinds_ = 0;
  std::int32_t topLine_ = 1;
  bool atEnd_ = false;
};

// The font's glyphs, as the font is drawn: printable ASCII and the Cyrillic letters.
bool hasGlyphInTheFont(std::uint8_t byte) { return (byte >= 0x20 && byte <= 0x7E) || byte >= 0xC0; }

// The text as the page window takes it from the decoder, or none when it is too long to check.
// A damaged stream may read the window's last 60 bytes, which a rewind leaves as they were: the
// pass runs on the side, so that the page window's pass starts from the same state.
std::optional<Bytes> decodedText() {
  const AppletStateAside aside;
  rewindText();
  Bytes text;
  while (!decodeAtEnd()) {
    if (text.size() == kMaxJoinedText) return std::nullopt;
    text.push_back(decodeNextByte());
  }
  return text;
}

// Scrolls from the first line to the end of the text and checks that the lines, joined back, are
// the text's bytes that have a glyph. CR ends a line and is not shown; only a line held at its 49
// characters by spaces past the width may drop the further spaces that follow it.
void checkLinesJoinBack() {
  const std::optional<Bytes> text = decodedText();
  if (!text) return;
  Bytes shown;
  for (const std::uint8_t byte : *text) {
    if (hasGlyphInTheFont(byte)) shown.push_back(byte);
  }
  const auto spacesAt = [&shown](std::size_t at) {
    std::size_t run = 0;
    while (at + run < shown.size() && shown[at + run] == kSpace) ++run;
    return run;
  };
  rewindText();
  std::size_t at = 0;
  // After a held line: the spaces of the lines since, all of them spaces, that the run of spaces
  // in the text must hold besides the dropped ones.
  std::optional<std::size_t> spacesSinceAHeldLine;
  for (std::size_t lines = 0;; ++lines) {
    check(lines <= text->size(), "the page window went on making lines past the end of the text");
    const bool ended = scrollOneLine();
    const std::uint8_t* line = lineSlot(kPageLines - 1);
    const std::size_t length = strnlen(reinterpret_cast<const char*>(line), kLineSlotSize);
    std::size_t leading = 0;
    while (leading < length && line[leading] == kSpace) ++leading;
    if (spacesSinceAHeldLine && leading == length) {
      *spacesSinceAHeldLine += length;
    } else {
      if (spacesSinceAHeldLine) {
        const std::size_t run = spacesAt(at);
        check(*spacesSinceAHeldLine + leading <= run, "lines hold spaces the text does not");
        at += run - leading;  // to where this line's own spaces begin
        spacesSinceAHeldLine.reset();
      }
      check(length <= shown.size() - at &&
                std::equal(line, line + length, shown.begin() + static_cast<std::ptrdiff_t>(at)),
            "the lines joined back differ from the text");
      at += length;
    }
    if (length == kLineSlotSize - 1 && !spacesSinceAHeldLine) spacesSinceAHeldLine = 0;
    if (ended) break;
  }
  if (spacesSinceAHeldLine) {
    const std::size_t run = spacesAt(at);
    check(*spacesSinceAHeldLine <= run, "lines hold spaces the text does not");
    at += run;
  }
  check(at == shown.size(), "the lines joined back lack some of the text");
}

}  // namespace
}  // namespace vexo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexo;
  using namespace vexo::fuzz;
  const std::vector<Chunk> chunks = splitChunks(data, size);
  ByteReader moves(chunkBytes(chunks, kOperationsTag));
  const std::span<const std::uint8_t> book = chunkBytes(chunks, 0);

  sim::Firmware& device = freshFirmware();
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
    freshFirmware().files().setContents(kBookFileId, book);
    openStream(kBookFileId, dataOffset);
    OpenBook again(device, 0);
    again.gotoLine(topLine);
    closeStream();
    check(!again.atEnd(), "a rewind to the same line met the end of the text");
    check(currentPage() == scrolled,
          "scrolling and rewinding to the same line show different pages");
  }
  // A fresh launch's pass: no earlier pass has left bytes in the window's last 60 places.
  freshFirmware().files().setContents(kBookFileId, book);
  openStream(kBookFileId, dataOffset);
  checkLinesJoinBack();
  closeStream();
  check(device.files().openHandleCount() == 0, "a file stayed open");
  return 0;
}
