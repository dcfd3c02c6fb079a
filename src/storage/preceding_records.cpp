/*
 * Keeps record places in a fixed ring of two parallel arrays that share a slot index. Notes and
 * takes work at the newest end, while older places are first written into free slots behind the
 * oldest and become visible together once the count grows over them.
 */
#include "storage/preceding_records.h"

#include "host/applet_state.h"

namespace vexo {
namespace {

// A ring: the newest place stands just before newestEnd, placeCount of them in all.
VEXO_STATE std::uint32_t placeOffsets[kPrecedingRecordCapacity];
VEXO_STATE std::uint8_t placeContainers[kPrecedingRecordCapacity];
VEXO_STATE std::int32_t newestEnd;
VEXO_STATE std::int32_t placeCount;

// The slot `back` places before newestEnd, around the ring.
std::int32_t slotBefore(std::int32_t back) {
  // With back at most the capacity, one wrap is enough: newestEnd 3 and back 5 give -2, which
  // becomes slot 62.
  const std::int32_t slot = newestEnd - back;
  return slot < 0 ? slot + kPrecedingRecordCapacity : slot;
}

}  // namespace

void forgetPrecedingRecords() {
  newestEnd = 0;
  placeCount = 0;
}

void notePrecedingRecord(RecordPlace place) {
  placeOffsets[newestEnd] = place.offset;
  placeContainers[newestEnd] = containerByteOf(place.fileId);
  newestEnd = newestEnd + 1 == kPrecedingRecordCapacity ? 0 : newestEnd + 1;
  // In a full ring newestEnd is also the oldest place's slot, so the write above has replaced it
  // and the count stays.
  if (placeCount < kPrecedingRecordCapacity) ++placeCount;
}

std::int32_t precedingRecordCount() { return placeCount; }

bool takePrecedingRecord(RecordPlace& place) {
  if (placeCount == 0) return false;
  // Stepping back along with the count leaves the oldest slot where it was, so places already
  // written behind it keep their distances.
  newestEnd = slotBefore(1);
  --placeCount;
  place.fileId = containerIdOf(placeContainers[newestEnd]);
  place.offset = placeOffsets[newestEnd];
  return true;
}

bool oldestPrecedingRecord(RecordPlace& place) {
  if (placeCount == 0) return false;
  const std::int32_t slot = slotBefore(placeCount);
  place.fileId = containerIdOf(placeContainers[slot]);
  place.offset = placeOffsets[slot];
  return true;
}

void placeOlderRecord(std::int32_t distance, RecordPlace place) {
  // With 60 places held, distance 4 fills the last free slot; 5 would wrap onto the newest place.
  if (distance < 1 || placeCount + distance > kPrecedingRecordCapacity) return;
  const std::int32_t slot = slotBefore(placeCount + distance);
  placeOffsets[slot] = place.offset;
  placeContainers[slot] = containerByteOf(place.fileId);
}

void takeInOlderRecords(std::int32_t count) {
  if (count > 0 && placeCount + count <= kPrecedingRecordCapacity) placeCount += count;
}

}  // namespace vexo
