#include "storage/position_restore.h"

#include "screens/reading_screen.h"
#include "storage/library_scan.h"

namespace vexo {

bool restorePositionRecord(const PositionRecord& record) {
  if (findBookById(record.bookId) == 0) return false;
  // Taken first: opening the book rewrites the saved position, which record may be.
  const std::int32_t line = record.topLine;
  openBookForReading(currentBook.fileId, currentBook.dataOffset);
  gotoLine(line);
  saveStateReading();
  return true;
}

bool resumeReading() { return restorePositionRecord(savedState.position); }

}  // namespace vexo
