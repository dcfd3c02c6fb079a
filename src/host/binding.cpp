/*
 * Turns a service entry number into a code address, reading the binding pair and the table's first
 * word afresh on every call.
 */
#include "host/binding.h"

namespace vexo {

HostWord resolveEntry(std::uint32_t entry) {
  const HostWord* pair = pointerTo<const HostWord>(bindingPairAddress());
  const HostWord table = pair[0];
  const HostWord base = pair[1];
  const HostWord firstTableEntry = *pointerTo<const HostWord>(table);
  if (entry < firstTableEntry) return base + entry;
  return table + 4 + (entry - firstTableEntry);
}

}  // namespace vexo
