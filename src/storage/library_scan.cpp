#include "storage/library_scan.h"

#include <limits>

#include "host/applet_state.h"
#include "host/services.h"
#include "storage/header_block.h"
#include "storage/preceding_records.h"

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
  if (found) ++scanState.count;
  fileClose(handle);
  for (std::int32_t fileId = knownPlace.fileId + 1; !found && fileId <= kLastContainerFileId;
       ++fileId) {
    if ((bookContainerIds & containerBit(fileId)) == 0) continue;
    found = isBookContainer(fileId) && scanContainer(fileId);
    if (!found) bookContainerIds &= ~containerBit(fileId);
  }
  if (!found) return true;
  notePrecedingRecord(knownPlace);
  commitCurrentBook();
  currentBookIndex = scanState.count;
  return true;
}

// Refills the table with the records before the known one: those of its own container, scanned
// from its start, or when it is its container's first, all of the nearest earlier container
// that holds books. False when the known record is not met (its container changed).
bool refillPrecedingRecords() {
  forgetPrecedingRecords();
  const HostWord handle = fileOpen(knownPlace.fileId, kFileModeRead);
  readContainerStart(handle);
  std::uint32_t position = kContainerMagicSize;
  while (position < knownPlace.offset && readRecord(handle, knownPlace.fileId, position)) {
    notePrecedingRecord({knownPlace.fileId, position});
    if (!nextRecordPosition(position)) break;
  }
  fileClose(handle);
  if (position != knownPlace.offset) return false;
  for (std::int32_t fileId = knownPlace.fileId - 1;
       !hasPrecedingRecords() && fileId >= kFirstContainerFileId; --fileId) {
    scanState.count = 0;
    scanState.target = 0;  // never met: the count is 1 or more
    if (isBookContainer(fileId)) scanContainer(fileId);
  }
  return hasPrecedingRecords();
}

// Book k - 1, from the table of preceding records. False when the known place cannot be used.
bool moveToPreviousBook() {
  HostWord handle = 0;
  if (currentBookIndex < 2 || !reopenKnownBook(handle)) return false;
  RecordPlace place{};
  const bool inTable = takePrecedingRecord(place);
  if (!inTable || place.fileId != knownPlace.fileId) {
    fileClose(handle);
    if (!inTable && (!refillPrecedingRecords() || !takePrecedingRecord(place))) {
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
