// The one resolver from a service entry number to the code address that serves it.
#pragma once

#include <cstdint>

#include "host/host_word.h"

namespace vexo {

// Reads the binding pair {table, base}; with N the table's first word, an entry below N runs at
// base + entry, any other at table + 4 + (entry - N).
HostWord resolveEntry(std::uint32_t entry);

}  // namespace vexo
