// The places of books 1, 1 + stride, 1 + 2 * stride, ... up to the furthest book a scan from
// book 1 has passed since the last lookup. Records link only forward, so previous finds the
// places before its table of preceding records by scanning on from the nearest checkpoint, not
// from the first container. A fixed table: when it fills, every other checkpoint goes and the
// stride doubles, so that it spans a library of any size.
#pragma once

#include <cstdint>

#include "storage/record_place.h"

namespace vexo {

inline constexpr std::int32_t kCheckpointCapacity = 36;

void forgetCheckpoints();
// Keeps the place of book `number` when it is the next one on the stride; others are ignored,
// so a scan may pass books already noted.
void noteCheckpoint(std::int32_t number, RecordPlace place);
// The number of the nearest checkpoint at or before book `number`, its place in place; 0 when
// there is none.
std::int32_t checkpointAtOrBefore(std::int32_t number, RecordPlace& place);

}  // namespace vexo
