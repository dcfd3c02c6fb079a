#include "storage/library_scan.h"

#include <limits>

#include "host/applet_state.h"
#include "host/services.h"
#include "storage/header_block.h"
#include "storage/preceding_records.h"
#include "storage/record_checkpoints.h"

namespace vexo {

VEXO_STATE CurrentBook currentBook;
VEXO_STATE std::int32_t currentBookIndex = 1;
VEXO_STATE ScanState scanState;

namespace {

// The host reads into it, so it lives in module state.
VEXO_STATE std::uint8_t magicBytes[kContainerMagicSize];

// The id a lookup by id compares each header with; null while a lookup seeks a number.
VEXO_STATE const std::uint8_t* soughtId;

// The committed book's number and where its record begins. The preceding records' table holds
// the records before it. knownNumber is 0 when a scan since the last commit refilled the table
// for another book, or before the first commit.
VEXO_STATE std::int32_t knownNumber;
VEXO_STATE RecordPlace knownPlace;

// A bit for each container id, from the first: set when the id held books at the last look. The
// last lookup looked into every id up to the committed book's, and asked the size of the ids
// after it: those of a file long enough for the magic stay set until a move looks into them.
// Next at the last book skips the others without a call.
VEXO_STATE std::uint32_t bookContainerIds;

// A refill of the preceding records' table: it finds the places of books fillLow to fillHigh,
// those just before the table's oldest, by scanning on from the nearest checkpoint. Previous
// does a share at each key, so that the table seldom runs out; next, which adds to the table at
// the other end, drops it.
VEXO_STATE bool filling;
VEXO_STATE std::int32_t fillLow;
VEXO_STATE std::int32_t fillHigh;
VEXO_STATE std::int32_t fillNumber;  // of the record at fillPlace, the one read next
VEXO_STATE RecordPlace fillPlace;

// A previous makes at most 8 calls of its own (its book's container and the one before); a
// refill's share within the rest of the 16 a move may make keeps every key within them.
constexpr std::uint32_t kFillCallsPerKey = 8;
// The headers a share reads at most, which bounds its instructions; a refill needs about 2 a key.
constexpr std::int32_t kFillHeadersPerKey = 8;
constexpr std::uint32_t kUnboundedCalls = std::numeric_limits<std::uint32_t>::max();
constexpr std::int32_t kUnboundedHeaders = std::numeric_limits<std::int32_t>::max();

constexpr std::uint32_t kLastOffset = std::numeric_limits<std::uint32_t>::max();
constexpr std::int32_t kLastNumber = std::numeric_limits<std::int32_t>::max();

void copyBytes(std::uint8_t* dst, const std::uint8_t* src, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) dst[i] = src[i];
}

std::uint32_t containerBit(std::int32_t fileId) {
  return std::uint32_t{1} << (fileId - kFirstContainerFileId);
}

bool isSoughtBook() {
  if (soughtId) return bytesEqual(soughtId, scanState.header.id, kBookIdSize);
  return scanState.count == scanState.target;
}

// Counts the books from the first container on; true when scanContainer met the one sought.
bool scanLibrary() {
  scanState.count = 0;
  forgetPrecedingRecords();
  forgetCheckpoints();
  filling = false;
  bookContainerIds = 0;
  for (std::int32_t fileId = kFirstContainerFileId; fileId <= kLastContainerFileId; ++fileId) {
    const std::int32_t before = scanState.count;
    const bool found = isBookContainer(fileId) && scanContainer(fileId);
    if (scanState.count != before) bookContainerIds |= containerBit(fileId);
    if (found) return true;
  }
  return false;
}

// Commits the book a lookup found, and asks the size of every container id after its own, so
// that next at the last book need not.
void commitLookedUpBook() {
  commitCurrentBook();
  for (std::int32_t fileId = scanState.fileId + 1; fileId <= kLastContainerFileId; ++fileId) {
    if (fileSize(fileId) >= kContainerMagicSize) bookContainerIds |= containerBit(fileId);
  }
}

// Reads the header of the record at `position` of the open container `fileId` into scanState.
bool readRecord(HostWord handle, std::int32_t fileId, std::uint32_t position) {
  if (!readHeaderAt(handle, position, scanState.header, scanState.dataOffset)) return false;
  scanState.fileId = fileId;
  scanState.position = position;
  return true;
}

// Where the record after the one read last begins; false when it would lie past the last
// addressable offset, which would wrap around to an earlier record and count books again.
bool nextRecordPosition(std::uint32_t& position) {
  if (scanState.header.dataSize > kLastOffset - scanState.dataOffset) return false;
  position = scanState.dataOffset + scanState.header.dataSize;
  return true;
}

bool sameText(const std::uint8_t* a, const std::uint8_t* b) {
  return bytesEqual(a, b, kBookLineSize);
}

// Opens the committed book's container and reads its header again at its known place. True when
// the record is still the book committed; the handle stays open for the caller to go on.
bool reopenKnownBook(HostWord& handle) {
  if (knownNumber < 1 || knownNumber != currentBookIndex) return false;
  handle = fileOpen(knownPlace.fileId, kFileModeRead);
  forgetHeaderBlock();
  const BookHeader& header = scanState.header;
  const bool same =
      readRecord(handle, knownPlace.fileId, knownPlace.offset) &&
      bytesEqual(header.id, currentBook.id, kBookIdSize) &&
      sameText(header.line1, currentBook.line1) && sameText(header.line2, currentBook.line2) &&
      sameText(header.line3, currentBook.line3) && sameText(header.line4, currentBook.line4) &&
      header.dataSize == currentBook.dataSize && scanState.dataOffset == currentBook.dataOffset;
  if (!same) fileClose(handle);
  return same;
}

// Book k + 1 from book k's record: the next record of its container, else the first book of a
// later one. False when the known place cannot be used; true when it decided, also when the
// selected book is the last and stays selected.
bool moveToNextBook() {
  if (currentBookIndex == kLastNumber) return false;
  HostWord handle = 0;
  if (!reopenKnownBook(handle)) return false;
  scanState.count = currentBookIndex;
  scanState.target = currentBookIndex + 1;
  std::uint32_t next = 0;
  bool found = nextRecordPosition(next) && readRecord(handle, knownPlace.fileId, next);
  if (found) {
    ++scanState.count;
    noteCheckpoint(scanState.count, {knownPlace.fileId, next});
  }
  fileClose(handle);
  for (std::int32_t fileId = knownPlace.fileId + 1; !found && fileId <= kLastContainerFileId;
       ++fileId) {
    if ((bookContainerIds & containerBit(fileId)) == 0) continue;
    found = isBookContainer(fileId) && scanContainer(fileId);
    if (!found) bookContainerIds &= ~containerBit(fileId);
  }
  if (!found) return true;
  filling = false;
  notePrecedingRecord(knownPlace);
  commitCurrentBook();
  currentBookIndex = scanState.count;
  return true;
}

// Starts a refill of the room the table has left, once it has half of it or more and there
// are books before its oldest. False when no checkpoint stands before them.
bool startFill() {
  const std::int32_t oldest = knownNumber - precedingRecordCount();
  const std::int32_t room = kPrecedingRecordCapacity - precedingRecordCount();
  if (filling || oldest <= 1 || room < kPrecedingRecordCapacity / 2) return true;
  fillHigh = oldest - 1;
  fillLow = oldest > room ? oldest - room : 1;
  fillNumber = checkpointAtOrBefore(fillLow, fillPlace);
  filling = fillNumber > 0;
  return filling;
}

// Opens fillPlace's container and reads its first block when the fill is at its start.
HostWord openFillContainer() {
  const HostWord handle = fileOpen(fillPlace.fileId, kFileModeRead);
  forgetHeaderBlock();
  if (fillPlace.offset == kContainerMagicSize) readContainerStart(handle);
  return handle;
}

// The container after fillPlace's that held books at the last look; false when there is none.
bool nextBookContainer(std::int32_t& fileId) {
  for (fileId = fillPlace.fileId + 1; fileId <= kLastContainerFileId; ++fileId) {
    if ((bookContainerIds & containerBit(fileId)) != 0) return true;
  }
  return false;
}

// The refill's last record: the table takes its places in when the record after it is the
// oldest one, as far as its container tells.
bool finishFill() {
  filling = false;
  RecordPlace after = knownPlace;
  oldestPrecedingRecord(after);
  std::uint32_t next = 0;
  if (after.fileId == fillPlace.fileId && (!nextRecordPosition(next) || next != after.offset))
    return false;
  takeInOlderRecords(fillHigh - fillLow + 1);
  return true;
}

// Reads on from fillPlace within `callBudget` firmware calls and `headerBudget` headers, which
// leave it where the next share goes on. False when the records are not where the refill
// expects them: a container changed, and the refill is dropped.
bool advanceFill(std::uint32_t callBudget, std::int32_t headerBudget) {
  constexpr std::uint32_t kReadCalls = 2;  // a seek and a read, or a read to complete a header
  constexpr std::uint32_t kNextContainerCalls = 3;  // a close, an open and the first block's read
  const std::uint32_t blockCallsBefore = headerBlockCalls();
  std::uint32_t ownCalls = 2;  // the open, and the close at the end
  const auto spent = [&] { return ownCalls + (headerBlockCalls() - blockCallsBefore); };
  HostWord handle = openFillContainer();
  bool expected = true;
  while (filling && headerBudget > 0 && spent() <= callBudget - kReadCalls) {
    --headerBudget;
    std::uint32_t next = 0;
    if (readRecord(handle, fillPlace.fileId, fillPlace.offset)) {
      if (fillNumber >= fillLow) placeOlderRecord(fillHigh + 1 - fillNumber, fillPlace);
      if (fillNumber == fillHigh) {
        expected = finishFill();
        break;
      }
      ++fillNumber;
      if (nextRecordPosition(next)) {
        fillPlace.offset = next;
        continue;
      }
    }
    // The container ends here: the fill goes on at the first record of the next one.
    std::int32_t fileId = 0;
    if (!nextBookContainer(fileId)) {
      expected = false;
      break;
    }
    fillPlace = {fileId, kContainerMagicSize};
    if (spent() > callBudget - kNextContainerCalls) break;
    fileClose(handle);
    ownCalls += 1;
    handle = openFillContainer();
    ownCalls += 1;
  }
  fileClose(handle);
  if (!expected) filling = false;
  return expected;
}

// Book k - 1, from the table of preceding records. False when the known place cannot be used.
bool moveToPreviousBook() {
  HostWord handle = 0;
  if (currentBookIndex < 2 || !reopenKnownBook(handle)) return false;
  RecordPlace place{};
  const bool inTable = takePrecedingRecord(place);
  if (!inTable || place.fileId != knownPlace.fileId) {
    fileClose(handle);
    // The table ran out before a refill was done: the rest of it now, whatever it costs.
    const bool refilled =
        inTable || (startFill() && filling && advanceFill(kUnboundedCalls, kUnboundedHeaders) &&
                    takePrecedingRecord(place));
    if (!refilled) {
      knownNumber = 0;
      return false;
    }
    handle = fileOpen(place.fileId, kFileModeRead);
    forgetHeaderBlock();
  }
  const bool read = readRecord(handle, place.fileId, place.offset);
  fileClose(handle);
  if (!read) {
    knownNumber = 0;
    return false;
  }
  scanState.count = currentBookIndex - 1;
  commitCurrentBook();
  currentBookIndex = scanState.count;
  if (!startFill() || (filling && !advanceFill(kFillCallsPerKey, kFillHeadersPerKey)))
    knownNumber = 0;
  return true;
}

}  // namespace

bool bytesEqual(const std::uint8_t* a, const std::uint8_t* b, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

bool isBookContainer(std::int32_t fileId) {
  // One call tells an absent file, or one too short for the magic, without opening it: a move
  // past the last book asks after every container id behind it.
  if (fileSize(fileId) < kContainerMagicSize) return false;
  for (std::uint8_t& byte : magicBytes) byte = 0;
  const HostWord handle = fileOpen(fileId, kFileModeRead);
  fileRead(handle, kContainerMagicSize, magicBytes);
  fileClose(handle);
  return bytesEqual(magicBytes, kContainerMagic, kContainerMagicSize);
}

bool scanContainer(std::int32_t fileId) {
  const HostWord handle = fileOpen(fileId, kFileModeRead);
  readContainerStart(handle);
  std::uint32_t position = kContainerMagicSize;
  bool found = false;
  while (readRecord(handle, fileId, position)) {
    if (scanState.count == kLastNumber) break;
    ++scanState.count;
    noteCheckpoint(scanState.count, {fileId, position});
    if (isSoughtBook()) {
      found = true;
      break;
    }
    notePrecedingRecord({fileId, position});
    if (!nextRecordPosition(position)) break;
  }
  fileClose(handle);
  return found;
}

bool findBookByIndex(std::int32_t k, bool commit) {
  scanState.target = k;
  knownNumber = 0;
  if (!scanLibrary()) return false;
  if (commit) commitLookedUpBook();
  return true;
}

// One pass over the containers, comparing every header's id: a scan from book 1 for each
// candidate number would grow with the square of the number of books.
std::int32_t findBookById(const std::uint8_t* id) {
  soughtId = id;
  scanState.target = 0;
  knownNumber = 0;
  const bool found = scanLibrary();
  soughtId = nullptr;
  if (!found) return 0;
  commitLookedUpBook();
  return scanState.count;
}

void commitCurrentBook() {
  const BookHeader& header = scanState.header;
  copyBytes(currentBook.id, header.id, kBookIdSize);
  copyBytes(currentBook.line1, header.line1, kBookLineSize);
  copyBytes(currentBook.line2, header.line2, kBookLineSize);
  copyBytes(currentBook.line3, header.line3, kBookLineSize);
  copyBytes(currentBook.line4, header.line4, kBookLineSize);
  currentBook.dataSize = header.dataSize;
  currentBook.dataOffset = scanState.dataOffset;
  currentBook.fileId = scanState.fileId;
  knownNumber = scanState.count;
  knownPlace = {scanState.fileId, scanState.position};
}

void validateCurrentBook() {
  // The selected book read again where it was committed: committing it again changes nothing.
  HostWord handle = 0;
  if (reopenKnownBook(handle)) {
    fileClose(handle);
    return;
  }
  if (findBookByIndex(currentBookIndex, true)) return;
  currentBookIndex = 1;
  if (findBookByIndex(1, true)) return;
  currentBookIndex = -1;
  for (std::uint8_t& byte : currentBook.id) byte = 0;
}

void selectBook(std::int32_t k) {
  currentBookIndex = k;
  validateCurrentBook();
}

void moveSelection(std::int32_t offset) {
  if (offset == 1 && moveToNextBook()) return;
  if (offset == -1 && moveToPreviousBook()) return;
  // Past the 32-bit range there is no book, and the number must not wrap around.
  const std::int64_t k = static_cast<std::int64_t>(currentBookIndex) + offset;
  const bool representable = k >= std::numeric_limits<std::int32_t>::min() &&
                             k <= std::numeric_limits<std::int32_t>::max();
  if (representable && findBookByIndex(static_cast<std::int32_t>(k), true)) {
    currentBookIndex = static_cast<std::int32_t>(k);
  } else {
    validateCurrentBook();
  }
}

}  // namespace vexo
