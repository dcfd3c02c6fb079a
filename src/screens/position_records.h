// The reading screen's place in the saved state: saved as a PositionRecord (the book's id and
// the top line), and restored by finding that book by id and opening it at that line.
#pragma once

#include "storage/saved_state.h"

namespace vexo {

// Saves the reading screen: state Reading, the position filled from the open book.
void saveStateReading();
// The current top line and the current book's id; the spare bytes are not touched.
void fillPositionRecord(PositionRecord& record);
// True when the record's book was found and opened on the reading screen at its line.
bool restorePositionRecord(const PositionRecord& record);
// Reopens the reading position saved at the last run.
bool resumeReading();

}  // namespace vexo
