/*
 * Turns fuzz inputs into a prepared simulated device and checks what the applet does there against
 * a second reading of the same bytes. An input is split into tagged chunks, whose containers and
 * state file go into the in-memory files of one device that is reset and reused for the whole
 * process. The record store is parsed here without the applet's code, and from that parse comes
 * the state that a launch should load; the expected books come from the book tool's container
 * reader. The checks compare the applet's globals and line slots as the latest applet call left
 * them, and end the process at the first mismatch.
 */
#include "fuzz/fuzz_support.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/little_endian.h"
#include "host/applet_state.h"
#include "render/font.h"
#include "sim/cpus/native_applet.h"
#include "storage/book_container.h"
#include "storage/library_scan.h"
#include "storage/record_store.h"
#include "text/page_window.h"
#include "tools/library/library_books.h"

namespace vexo::fuzz {
namespace {

// The applet reads record 0 into it, so it must be host-visible.
VEXO_STATE std::uint8_t recordScratch[kStateRecordSize];

// Neither this nor word16 checks the range, and subspan has undefined behaviour past the end, so
// callers must first make sure that the bytes are there.
std::uint32_t word32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return common::loadLe32(bytes.subspan(at, 4).data());
}

std::uint16_t word16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return common::loadLe16(bytes.subspan(at, 2).data());
}

}  // namespace

void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  // abort ends the process at once, so no catch block in a target, such as the one for
  // ImportError, can swallow a broken invariant.
  std::abort();
}

std::vector<Chunk> splitChunks(const std::uint8_t* data, std::size_t size) {
  std::vector<Chunk> chunks;
  std::size_t at = 0;
  // A tail of 1 or 2 bytes is too short for a header and is dropped. Each round moves on by at
  // least 3 bytes, so the loop ends even on chunks of length 0.
  while (at + 3 <= size) {
    const std::uint8_t tag = data[at];
    // With 8 bytes of input and a length field of 100, the first chunk gets min(100, 8 - 0 - 3) =
    // 5 bytes and the loop stops at 8.
    const std::size_t length =
        std::min<std::size_t>(common::loadLe16(data + at + 1), size - at - 3);
    // The chunk is a view into data, not a copy, so the input must outlive the chunks.
    chunks.push_back({tag, {data + at + 3, length}});
    at += 3 + length;
  }
  return chunks;
}

void appendChunk(Bytes& input, std::uint8_t tag, std::span<const std::uint8_t> bytes) {
  // The length field has 16 bits, so longer contents are cut: of 70000 bytes the first 65535 are
  // kept.
  const std::size_t length = std::min<std::size_t>(bytes.size(), 0xFFFF);
  input.push_back(tag);
  common::appendLe16(input, static_cast<std::uint16_t>(length));
  input.insert(input.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

std::span<const std::uint8_t> chunkBytes(const std::vector<Chunk>& chunks, std::uint8_t tag) {
  for (auto it = chunks.rbegin(); it != chunks.rend(); ++it) {
    if (it->tag == tag) return it->bytes;
  }
  return {};
}

std::int32_t ByteReader::takeInt32() {
  std::uint32_t value = 0;
  // The first byte is the lowest, and missing bytes count as 0: the bytes 5 and 1 at the end of
  // the input give 0x105 = 261. The cast before the shift keeps a high top byte from overflowing a
  // signed int.
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(take()) << (8 * i);
  return static_cast<std::int32_t>(value);
}

sim::Firmware& freshFirmware() {
  static sim::Firmware* device = [] {
    auto* made = new sim::Firmware("/nonexistent/vexobook-fuzz");
    made->files().keepInMemory();
    return made;
  }();
  // The device outlives the input, so whatever the previous one left behind is undone here. Write
  // recording ends up off; a target that wants the write log has to turn it on after this call.
  device->destroy();
  device->files().keepInMemory();
  device->files().faults().clear();
  device->files().recordWrites(false);
  device->files().clearWriteLog();
  device->clearTrace();
  sim::NativeApplet().loadImage();
  // This must follow loadImage, which resets the applet's state and with it this variable.
  stateFileId = sim::kStateFileId;
  return *device;
}

void installFiles(sim::FileStore& files, const std::vector<Chunk>& chunks) {
  for (const Chunk& chunk : chunks) {
    // Tag 20 is the last container, file 0x1209 + 20 = 0x121D. Tags that name neither a container
    // nor the state file are passed over, since keys and operations are no files.
    if (chunk.tag < kContainerTags) {
      files.setContents(kFirstContainerFileId + chunk.tag, chunk.bytes);
    } else if (chunk.tag == kStateTag) {
      files.setContents(sim::kStateFileId, chunk.bytes);
    }
  }
}

sim::Firmware& firmwareWithFilesOf(const std::vector<Chunk>& chunks) {
  // The reset comes first because it leaves no file present. The reference is to the shared
  // device, so a later call changes what an earlier caller holds.
  sim::Firmware& device = freshFirmware();
  installFiles(device.files(), chunks);
  return device;
}

StoreView readStore(std::span<const std::uint8_t> file) {
  StoreView view;
  const std::size_t size = file.size();
  // Anything too short for a trailer or too long for a 32-bit offset is no store, and the view
  // keeps its defaults.
  if (size < kRecordStoreTrailerSize || size > 0xFFFFFFFFu) return view;
  const auto magicAt = [&](std::size_t end) {
    return std::equal(std::begin(kRecordStoreMagic), std::end(kRecordStoreMagic),
                      file.begin() + static_cast<std::ptrdiff_t>(end - 4));
  };
  // The store ends in its trailer, which a copy of it cut 1 to 7 bytes short may follow.
  std::size_t storeEnd = magicAt(size) ? size : 0;
  // For a cut of 3 in a file of 203 bytes, the magic must end at 200 and bytes 200 to 202 must
  // repeat 192 to 194, the start of the trailer. The size condition keeps both comparisons inside
  // the file.
  for (std::size_t cut = 1; storeEnd == 0 && cut < 8 && size >= 8 + cut; ++cut) {
    const auto trailer = file.begin() + static_cast<std::ptrdiff_t>(size - cut - 8);
    if (magicAt(size - cut) &&
        std::equal(trailer, trailer + static_cast<std::ptrdiff_t>(cut), trailer + 8))
      storeEnd = size - cut;
  }
  if (storeEnd == 0) return view;
  view.isStore = true;
  view.storeEnd = storeEnd;
  // The offset is taken as it stands. At or past the trailer it gives a store without records,
  // which is why callers test records as well as isStore.
  view.directoryOffset = word32(file, storeEnd - 8);
  const std::uint64_t listEnd = storeEnd - kRecordStoreTrailerSize;
  const auto trailer = file.begin() + static_cast<std::ptrdiff_t>(listEnd);
  // Positions are kept in 64 bits, so adding a capacity to an offset near the 32-bit limit cannot
  // wrap back into the file.
  std::uint64_t position = view.directoryOffset;
  bool atCopy = false;
  while (position < listEnd) {
    if (listEnd - position < kRecordHeaderSize) break;
    // Copies of the trailer behind the records, left by a growth, are no records.
    if (!view.records.empty() && listEnd - position >= kRecordStoreTrailerSize &&
        std::equal(trailer, trailer + 8, file.begin() + static_cast<std::ptrdiff_t>(position))) {
      atCopy = true;
      break;
    }
    const std::uint16_t capacity = word16(file, position);
    const std::uint16_t used = word16(file, position + 2);
    // A record that would reach into the trailer ends the list and is left out. `used` is not
    // tested here and may exceed the capacity; recordData takes the smaller of the two.
    if (capacity > listEnd - position - kRecordHeaderSize) break;
    view.records.push_back({static_cast<std::uint32_t>(position), capacity, used});
    position += kRecordHeaderSize + capacity;
  }
  // A list broken off at a bad or cut header stops at neither place, so this stays false while the
  // records before the break are kept.
  view.listEndsAtTrailer = position == listEnd || atCopy;
  return view;
}

Bytes recordData(std::span<const std::uint8_t> file, const StoredRecord& record,
                 std::size_t maxLen) {
  const std::size_t length = std::min<std::size_t>({maxLen, record.used, record.capacity});
  const auto begin =
      file.begin() + static_cast<std::ptrdiff_t>(record.position + kRecordHeaderSize);
  return {begin, begin + static_cast<std::ptrdiff_t>(length)};
}

LoadedState expectedLoad(std::span<const std::uint8_t> file) {
  LoadedState expected;
  const StoreView view = readStore(file);
  if (view.records.empty()) return expected;
  expected.loaded = true;
  // A short record fills only the start of the state: after a record of 16 bytes the rest keeps
  // the zeros of the default. The spare block below is read from this result, so the copy must
  // come first.
  const Bytes record0 = recordData(file, view.records[0], kStateRecordSize);
  std::copy(record0.begin(), record0.end(), reinterpret_cast<std::uint8_t*>(&expected.state));
  PositionRecord& slot9 = expected.state.slots[kBookmarkSlotCount - 1];
  // Slot 9 lives in record 1 when that holds version 1, else in record 0's spare block.
  std::memcpy(&slot9, expected.state.spareBlock, sizeof slot9);
  if (view.records.size() >= 2) {
    const Bytes record1 = recordData(file, view.records[1], kExtensionRecordSize);
    // The size is tested first, because word16 needs two bytes to be there.
    if (record1.size() >= static_cast<std::size_t>(kExtensionVersion1Size) &&
        word16(record1, 0) == kExtensionVersion) {
      std::memcpy(&slot9, record1.data() + offsetof(SavedStateExtension, slot9), sizeof slot9);
    }
  }
  // Record 2 holds the state of a save that did not finish when it is a copy of version 1 whose
  // CRC-32 (of the mark and the state) holds and whose mark is one ahead of record 0's.
  if (view.records.size() >= 3) {
    const Bytes copy = recordData(file, view.records[2], kCopyRecordSize);
    if (copy.size() == static_cast<std::size_t>(kCopyRecordSize) &&
        word16(copy, 0) == kCopyVersion) {
      // The copy is laid out as version at 0, mark at 2, CRC at 4 and state from 8. The sum runs
      // over the mark and then the state, skipping the version and the CRC itself.
      uLong crc = crc32(0L, Z_NULL, 0);
      crc = crc32(crc, copy.data() + 2, 2);
      crc = crc32(crc, copy.data() + 8, sizeof(SavedState));
      // The mark counts in 16 bits, so 65535 is followed by 0.
      const auto ahead = static_cast<std::uint16_t>(expected.state.saveMark + 1);
      if (static_cast<std::uint32_t>(crc) == word32(copy, 4) && word16(copy, 2) == ahead) {
        // This replaces the whole state, including the slot 9 taken from record 1 or the spare
        // block above.
        std::memcpy(&expected.state, copy.data() + 8, sizeof(SavedState));
        expected.fromCopy = true;
      }
    }
  }
  return expected;
}

bool isEmptySlot(const PositionRecord& slot) {
  const PositionRecord empty{};
  // The whole record must be zero; a slot without an id but with a top line is not empty.
  return std::memcmp(&slot, &empty, sizeof slot) == 0;
}

std::vector<LibraryBook> readLibrary(const sim::FileStore& files) {
  std::vector<tools::LibraryContainer> containers;
  // Files are visited in ascending id and absent ones are skipped. The order of the result is the
  // book numbering: the book at index k has number k + 1.
  for (std::int32_t fileId = kFirstContainerFileId; fileId <= kLastContainerFileId; ++fileId) {
    if (const std::optional<Bytes> contents = files.contents(fileId)) {
      containers.push_back({{fileId, files.pathOf(fileId)}, tools::containerIndexOf(*contents)});
    }
  }
  std::vector<LibraryBook> books;
  for (const tools::LibraryBook& read : tools::numberBooks(containers)) {
    LibraryBook book;
    std::copy(read.id.begin(), read.id.end(), book.id.begin());
    for (std::size_t i = 0; i < book.lines.size(); ++i) {
      book.lines[i].assign(read.lines[i].begin(), read.lines[i].end());
    }
    book.dataSize = read.dataSize;
    book.dataOffset = static_cast<std::uint32_t>(read.dataOffset);
    book.fileId = read.fileId;
    books.push_back(book);
  }
  return books;
}

bool isCurrentBook(const LibraryBook& book) {
  if (!std::equal(book.id.begin(), book.id.end(), currentBook.id)) return false;
  const std::uint8_t* lines[] = {currentBook.line1, currentBook.line2, currentBook.line3,
                                 currentBook.line4};
  for (std::size_t i = 0; i < 4; ++i) {
    const Bytes& expected = book.lines[i];
    // The text must match and its NUL must follow directly. What lies behind the NUL is ignored.
    if (!std::equal(expected.begin(), expected.end(), lines[i]) || lines[i][expected.size()] != 0)
      return false;
  }
  return currentBook.dataSize == book.dataSize && currentBook.dataOffset == book.dataOffset &&
         currentBook.fileId == book.fileId;
}

std::uint64_t containerBytes(const sim::FileStore& files) {
  std::uint64_t total = 0;
  for (std::int32_t fileId = kFirstContainerFileId; fileId <= kLastContainerFileId; ++fileId) {
    total += files.size(fileId);
  }
  return total;
}

Page currentPage() {
  Page page{};
  for (std::int32_t slot = 0; slot < kPageLines; ++slot) {
    // The slots are copied, so a page taken now can be compared after the applet has drawn
    // another.
    std::memcpy(page[static_cast<std::size_t>(slot)].data(), lineSlot(slot), kLineSlotSize);
  }
  return page;
}

void checkLineSlots() {
  for (std::int32_t slot = 0; slot < kPageLines; ++slot) {
    const std::uint8_t* line = lineSlot(slot);
    std::int32_t length = 0;
    // The length is tested before the byte is read, so a slot without a terminator ends the loop
    // at its edge and fails the check below.
    while (length < kLineSlotSize && line[length] != 0) {
      check(hasGlyph(line[length]), "a line slot holds a byte without a glyph");
      ++length;
    }
    check(length < kLineSlotSize, "a line slot is not zero-terminated");
    for (std::int32_t i = length; i < kLineSlotSize; ++i)
      check(line[i] == 0, "a line slot holds bytes after its end");
  }
}

void checkStateStore(const sim::FileStore& files) {
  const std::optional<Bytes> file = files.contents(sim::kStateFileId);
  check(file.has_value(), "no state file after a move");
  const StoreView view = readStore(*file);
  // This has to pass before records[0] is used further down.
  check(view.isStore && !view.records.empty(), "the state file holds no record 0");
  check(recordCount(sim::kStateFileId) >= 1, "the applet counts no record in the state file");
  // The applet's own reader and the independent one read the same record; the checks below compare
  // their lengths and bytes, then compare the record with memory.
  const std::int32_t read =
      recordRead(sim::kStateFileId, kStateRecord, kStateRecordSize, recordScratch);
  const Bytes record0 = recordData(*file, view.records[0], kStateRecordSize);
  check(read == static_cast<std::int32_t>(record0.size()),
        "record 0 reads other than it lies in the file");
  // Only as many bytes as record 0 holds are compared, so the part of savedState past its end is
  // not covered here.
  check(std::equal(record0.begin(), record0.end(),
                   reinterpret_cast<const std::uint8_t*>(&savedState)),
        "record 0 differs from the saved state in memory");
  check(std::equal(record0.begin(), record0.end(), recordScratch), "record 0 reads other bytes");
}

}  // namespace vexo::fuzz
