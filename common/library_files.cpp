/*
 * Builds a container's file name from its id, zero-padded: 0x1f gives "001f.vbd".
 */
#include "common/library_files.h"

#include <cstdio>

namespace vexo::common {

std::string numberedFileName(std::int32_t fileId) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04x", static_cast<unsigned>(fileId));
  return digits + std::string(kContainerExtension);
}

}  // namespace vexo::common
