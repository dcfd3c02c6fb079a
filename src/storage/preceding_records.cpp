#include "storage/preceding_records.h"

#include "host/applet_state.h"
#include "storage/book_container.h"

namespace vexo {
namespace {

static_assert(kLastContainerFileId - kFirstContainerFileId < 256, "a container fits a byte");

// A ring: the newest place stands just before newestEnd, placeCount of them in all. The container
// is kept as its distance from the first one, a byte where its id would take four.
VEXO_STATE std::uint32_t placeOffsets[kPrecedingRecordCapacity];
VEXO_STATE std::uint8_t placeContainers[kPrecedingRecordCapacity];
VEXO_STATE std::int32_t newestEnd;
VEXO_STATE std::int32_t placeCount;

}  // namespace

void forgetPrecedingRecords() {
  newestEnd = 0;
  placeCount = 0;
}

void notePrecedingRecord(RecordPlace place) {
  placeOffsets[newestEnd] = place.offset;
  placeContainers[newestEnd] = static_cast<std::uint8_t>(place.fileId - kFirstContainerFileId);
  newestEnd = newestEnd + 1 == kPrecedingRecordCapacity ? 0 : newestEnd + 1;
  if (placeCount < kPrecedingRecordCapacity) ++placeCount;
}

bool hasPrecedingRecords() { return placeCount > 0; }

bool takePrecedingRecord(RecordPlace& place) {
  if (placeCount == 0) return false;
  newestEnd = newestEnd == 0 ? kPrecedingRecordCapacity - 1 : newestEnd - 1;
  --placeCount;
  place.fileId = kFirstContainerFileId + placeContainers[newestEnd];
  place.offset = placeOffsets[newestEnd];
  return true;
}

}  // namespace vexo
