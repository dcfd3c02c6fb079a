#include "storage/record_checkpoints.h"

#include "host/applet_state.h"

namespace vexo {
namespace {

static_assert(kCheckpointCapacity % 2 == 0, "halving keeps every other checkpoint");

// Checkpoint i is the place of book 1 + (i << strideShift): a power of two, so the applet needs
// no division.
VEXO_STATE std::uint32_t checkpointOffsets[kCheckpointCapacity];
VEXO_STATE std::uint8_t checkpointContainers[kCheckpointCapacity];
VEXO_STATE std::int32_t checkpointCount;
VEXO_STATE std::uint32_t strideShift;

// Fits 32 bits unsigned: the stride doubles only when a book number of 1 + capacity * stride
// exists, so the stride stays below 2^27 and a checkpoint's number below 2^32.
std::uint32_t numberOf(std::int32_t checkpoint) {
  return 1 + (static_cast<std::uint32_t>(checkpoint) << strideShift);
}

void halveCheckpoints() {
  for (std::int32_t i = 1; i < kCheckpointCapacity / 2; ++i) {
    checkpointOffsets[i] = checkpointOffsets[2 * i];
    checkpointContainers[i] = checkpointContainers[2 * i];
  }
  checkpointCount = kCheckpointCapacity / 2;
  ++strideShift;
}

}  // namespace

void forgetCheckpoints() {
  checkpointCount = 0;
  strideShift = 0;
}

void noteCheckpoint(std::int32_t number, RecordPlace place) {
  if (number < 1 || static_cast<std::uint32_t>(number) != numberOf(checkpointCount)) return;
  // The next number on the doubled stride is this one's.
  if (checkpointCount == kCheckpointCapacity) halveCheckpoints();
  checkpointOffsets[checkpointCount] = place.offset;
  checkpointContainers[checkpointCount] = containerByteOf(place.fileId);
  ++checkpointCount;
}

std::int32_t checkpointAtOrBefore(std::int32_t number, RecordPlace& place) {
  if (checkpointCount == 0 || number < 1) return 0;
  std::int32_t i = (number - 1) >> strideShift;
  if (i >= checkpointCount) i = checkpointCount - 1;
  place.fileId = containerIdOf(checkpointContainers[i]);
  place.offset = checkpointOffsets[i];
  return static_cast<std::int32_t>(numberOf(i));
}

}  // namespace vexo
