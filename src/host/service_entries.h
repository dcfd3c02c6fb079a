// Entry numbers of the firmware services, as the firmware's table numbers them: entry::kMemSet and
// so on, one for each service of host/service_list.h.
#pragma once

#include <cstdint>

#include "host/service_list.h"

namespace vexo::entry {

#define VEXO_ENTRY_NUMBER(name, constant, number, signature) \
  inline constexpr std::uint32_t constant = number;
VEXO_FIRMWARE_SERVICES(VEXO_ENTRY_NUMBER)
#undef VEXO_ENTRY_NUMBER

// Every service, in the list's order.
#define VEXO_ENTRY_OF(name, constant, number, signature) constant,
inline constexpr std::uint32_t kAll[] = {VEXO_FIRMWARE_SERVICES(VEXO_ENTRY_OF)};
#undef VEXO_ENTRY_OF

}  // namespace vexo::entry
