// Record 2 of the state file, the copy a save writes first, built apart from the applet: its
// checksum is zlib's CRC-32 of the mark and the state.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/little_endian.h"
#include "storage/saved_state.h"

namespace vexo::test {

inline std::vector<std::uint8_t> stateCopyRecord(const SavedState& state, std::uint16_t mark) {
  std::vector<std::uint8_t> bytes;
  common::appendLe16(bytes, kCopyVersion);
  common::appendLe16(bytes, mark);
  const auto* stateBytes = reinterpret_cast<const std::uint8_t*>(&state);
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, bytes.data() + 2, 2);
  crc = crc32(crc, stateBytes, sizeof state);
  common::appendLe32(bytes, static_cast<std::uint32_t>(crc));
  bytes.insert(bytes.end(), stateBytes, stateBytes + sizeof state);
  return bytes;
}

}  // namespace vexo::test
