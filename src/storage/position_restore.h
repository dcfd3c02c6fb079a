// Going back to a saved position: find its book by id and open it at its top line.
#pragma once

#include "storage/saved_state.h"

namespace vexo {

// True when the record's book was found and opened on the reading screen at its line.
bool restorePositionRecord(const PositionRecord& record);
// Reopens the reading position saved at the last run.
bool resumeReading();

}  // namespace vexo
