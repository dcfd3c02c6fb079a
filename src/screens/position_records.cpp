/*
 * Translates between the open book's place and a PositionRecord. Only the id and line are kept, so
 * file and offset come from a fresh look-up at each restore.
 */
#include "screens/position_records.h"

#include "screens/reading_position.h"
#include "screens/reading_screen.h"
#include "storage/library_scan.h"

namespace vexo {

void saveStateReading() {
  savedState.state = static_cast<std::uint32_t>(SavedScreen::Reading);
  fillPositionRecord(savedState.position);
  storeSavedState();
}

void fillPositionRecord(PositionRecord& record) {
  record.topLine = readingPosition.topLine;
  // Copies the whole field, zeros after the NUL included, since ids compare over all its bytes.
  for (std::int32_t i = 0; i < kBookIdSize; ++i) record.bookId[i] = currentBook.id[i];
}

bool restorePositionRecord(const PositionRecord& record) {
  if (findBookById(record.bookId) == 0) return false;
  // Taken first: opening the book rewrites the saved position, which record may be.
  const std::int32_t line = record.topLine;
  openBookAtLine(currentBook.fileId, currentBook.dataOffset, line);
  return true;
}

bool resumeReading() { return restorePositionRecord(savedState.position); }

}  // namespace vexo
