// Where the records before the selected book begin, newest last: the library screen's previous
// takes the last one instead of counting the books again from the first container. A fixed
// table of the latest kPrecedingRecordCapacity; older ones drop out. Places found again by a
// scan from further back are put in behind the oldest.
#pragma once

#include <cstdint>

#include "storage/record_place.h"

namespace vexo {

inline constexpr std::int32_t kPrecedingRecordCapacity = 64;

void forgetPrecedingRecords();
void notePrecedingRecord(RecordPlace place);
std::int32_t precedingRecordCount();
// Takes the newest place; false when the table is empty.
bool takePrecedingRecord(RecordPlace& place);
// The oldest place; false when the table is empty.
bool oldestPrecedingRecord(RecordPlace& place);
// Writes the place of the record `distance` records before the oldest one (1 for the one just
// before it), in the room the table has left; it counts once takeInOlderRecords takes it in.
void placeOlderRecord(std::int32_t distance, RecordPlace place);
// The `count` places written before the oldest become the table's oldest.
void takeInOlderRecords(std::int32_t count);

}  // namespace vexo
