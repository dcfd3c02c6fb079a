// Where the records before the selected book begin, newest last: the library screen's previous
// takes the last one instead of counting the books again from the first container. A fixed
// table of the latest kPrecedingRecordCapacity; older ones drop out, and a scan refills it.
#pragma once

#include <cstdint>

namespace vexo {

inline constexpr std::int32_t kPrecedingRecordCapacity = 64;

struct RecordPlace {
  std::int32_t fileId;  // a container id, kFirstContainerFileId to kLastContainerFileId
  std::uint32_t offset;
};

void forgetPrecedingRecords();
void notePrecedingRecord(RecordPlace place);
bool hasPrecedingRecords();
// Takes the newest place; false when the table is empty.
bool takePrecedingRecord(RecordPlace& place);

}  // namespace vexo
