// Where a book record begins: its container and its offset there. The tables that keep many keep
// the container as its distance from the first one, a byte where its id would take four.
#pragma once

#include <cstdint>

#include "storage/book_container.h"

namespace vexo {

static_assert(kLastContainerFileId - kFirstContainerFileId < 256, "a container fits a byte");

struct RecordPlace {
  std::int32_t fileId;  // a container id, kFirstContainerFileId to kLastContainerFileId
  std::uint32_t offset;
};

inline std::uint8_t containerByteOf(std::int32_t fileId) {
  return static_cast<std::uint8_t>(fileId - kFirstContainerFileId);
}

inline std::int32_t containerIdOf(std::uint8_t containerByte) {
  return kFirstContainerFileId + containerByte;
}

}  // namespace vexo
