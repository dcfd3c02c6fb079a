// The applet's entry, its one application object and the routing of the firmware's events.
#pragma once

#include <cstdint>

#include "host/firmware_layout.h"
#include "host/host_word.h"

namespace vexo {

// The applet's copies of the view's dispatch table: slots 0 to 39 of the host's table, then the
// same with the paint, key and destroy handlers replaced, in one block from the firmware's heap.
inline constexpr int kCopiedSlots = 40;
inline constexpr std::uint32_t kTableCopySize = dispatchTableSize(kCopiedSlots);
inline constexpr std::uint32_t kHandlerBlockSize = 664;
static_assert(2 * kTableCopySize <= kHandlerBlockSize);
inline constexpr int kListenerSlots = 2;
inline constexpr std::uint32_t kListenerTableSize = dispatchTableSize(kListenerSlots);

inline constexpr std::int32_t kTimerPeriod = 30;
inline constexpr std::int32_t kTimerRepeat = 1;

// Called by the firmware once per launch; returns the ReaderApp.
HostWord appEntry(HostWord launchContext);

// Handlers the firmware calls through the dispatch tables.
HostWord onPaint(HostWord app, HostWord ctx, HostWord a2, HostWord a3);
HostWord onKey(HostWord app, HostWord event, HostWord a2, HostWord a3);
HostWord onDestroy(HostWord app, HostWord a1, HostWord a2, HostWord a3);
HostWord onTick(HostWord app, HostWord a1, HostWord a2, HostWord a3);

// For tests: the two table copies and the static listener table.
const std::uint8_t* handlerTableBlock();
const std::uint8_t* listenerTableBytes();

}  // namespace vexo
