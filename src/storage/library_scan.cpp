#include "storage/library_scan.h"

#include <limits>

#include "host/applet_state.h"
#include "host/services.h"

namespace vexo {

VEXO_STATE CurrentBook currentBook;
VEXO_STATE std::int32_t currentBookIndex = 1;
VEXO_STATE ScanState scanState;

namespace {

// The host reads into these, so they live in module state.
VEXO_STATE std::uint8_t magicBytes[kContainerMagicSize];
VEXO_STATE std::uint8_t fieldByte;
VEXO_STATE std::uint8_t dataSizeBytes[kDataSizeFieldSize];

// The id a lookup by id compares each header with; null while a lookup seeks a number.
VEXO_STATE const std::uint8_t* soughtId;

constexpr std::uint32_t kLastOffset = std::numeric_limits<std::uint32_t>::max();

void copyBytes(std::uint8_t* dst, const std::uint8_t* src, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) dst[i] = src[i];
}

bool isSoughtBook() {
  if (soughtId) return bytesEqual(soughtId, scanState.header.id, kBookIdSize);
  return scanState.count == scanState.target;
}

// Counts the books from the first container on; true when scanContainer met the one sought.
bool scanLibrary() {
  scanState.count = 0;
  for (std::int32_t fileId = kFirstContainerFileId; fileId <= kLastContainerFileId; ++fileId) {
    if (isBookContainer(fileId) && scanContainer(fileId)) return true;
  }
  return false;
}

}  // namespace

bool bytesEqual(const std::uint8_t* a, const std::uint8_t* b, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

bool isBookContainer(std::int32_t fileId) {
  for (std::uint8_t& byte : magicBytes) byte = 0;
  const HostWord handle = fileOpen(fileId, kFileModeRead);
  fileRead(handle, kContainerMagicSize, magicBytes);
  fileClose(handle);
  return bytesEqual(magicBytes, kContainerMagic, kContainerMagicSize);
}

bool readHeaderField(HostWord handle, std::uint8_t* buffer, std::int32_t limit) {
  for (std::int32_t i = 0; i < limit; ++i) {
    // A field cannot run past the last offset the host can address.
    if (scanState.position == kLastOffset) return false;
    fieldByte = 0;
    if (fileRead(handle, 1, &fieldByte) != 1) return false;
    ++scanState.position;
    buffer[i] = fieldByte;
    if (fieldByte == 0) return true;
  }
  return false;
}

bool readBookHeader(HostWord handle) {
  BookHeader& header = scanState.header;
  for (std::uint8_t& byte : header.id) byte = 0;
  if (!readHeaderField(handle, header.id, kBookIdSize)) return false;
  if (!readHeaderField(handle, header.line1, kBookLineSize)) return false;
  if (!readHeaderField(handle, header.line2, kBookLineSize)) return false;
  if (!readHeaderField(handle, header.line3, kBookLineSize)) return false;
  if (!readHeaderField(handle, header.line4, kBookLineSize)) return false;
  for (std::uint8_t& byte : dataSizeBytes) byte = 0;
  if (fileRead(handle, kDataSizeFieldSize, dataSizeBytes) != kDataSizeFieldSize) return false;
  if (scanState.position > kLastOffset - kDataSizeFieldSize) return false;
  scanState.position += kDataSizeFieldSize;
  header.dataSize = static_cast<std::uint32_t>(dataSizeBytes[0]) |
                    static_cast<std::uint32_t>(dataSizeBytes[1]) << 8 |
                    static_cast<std::uint32_t>(dataSizeBytes[2]) << 16 |
                    static_cast<std::uint32_t>(dataSizeBytes[3]) << 24;
  scanState.dataOffset = scanState.position;
  return true;
}

bool scanContainer(std::int32_t fileId) {
  const HostWord handle = fileOpen(fileId, kFileModeRead);
  scanState.fileId = fileId;
  scanState.position = kContainerMagicSize;
  bool found = false;
  for (;;) {
    fileSeek(handle, scanState.position, kSeekFromStart);
    if (!readBookHeader(handle)) break;
    if (scanState.count == std::numeric_limits<std::int32_t>::max()) break;
    ++scanState.count;
    if (isSoughtBook()) {
      found = true;
      break;
    }
    // A next record beyond the last addressable offset would wrap around to an earlier one and
    // count books again; the list ends here instead. Otherwise the position only grows.
    if (scanState.header.dataSize > kLastOffset - scanState.dataOffset) break;
    scanState.position = scanState.dataOffset + scanState.header.dataSize;
  }
  fileClose(handle);
  return found;
}

bool findBookByIndex(std::int32_t k, bool commit) {
  scanState.target = k;
  if (!scanLibrary()) return false;
  if (commit) commitCurrentBook();
  return true;
}

// One pass over the containers, comparing every header's id: a scan from book 1 for each
// candidate number would grow with the square of the number of books.
std::int32_t findBookById(const std::uint8_t* id) {
  soughtId = id;
  scanState.target = 0;
  const bool found = scanLibrary();
  soughtId = nullptr;
  if (!found) return 0;
  commitCurrentBook();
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
}

void validateCurrentBook() {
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
