// The applet's entry, its one application object and the routing of the firmware's events.
#pragma once

#include <cstdint>

#include "host/host_word.h"

namespace vexo {

// ReaderApp, as the firmware lays it out: the host view, the listener word, the timer storage.
inline constexpr std::uint32_t kReaderAppSize = 112;
inline constexpr std::uint32_t kViewTableOffset = 16;
inline constexpr std::uint32_t kListenerOffset = 76;
inline constexpr std::uint32_t kTimerOffset = 80;
inline constexpr std::uint32_t kLaunchContextFileIdOffset = 104;
inline constexpr std::uint32_t kKeyEventTypeOffset = 12;
inline constexpr std::uint32_t kKeyEventCodeOffset = 14;

// Dispatch tables: an 8-byte header, then 8-byte slots {delta, index, handler}.
inline constexpr std::uint32_t kDispatchHeaderSize = 8;
inline constexpr std::uint32_t kDispatchEntrySize = 8;
inline constexpr std::uint32_t kCopiedSlots = 40;
inline constexpr std::uint32_t kTableCopySize =
    kDispatchHeaderSize + kCopiedSlots * kDispatchEntrySize;
inline constexpr std::uint32_t kHandlerBlockSize = 664;
inline constexpr int kPaintSlot = 19;
inline constexpr int kKeySlot = 21;
inline constexpr int kDestroySlot = 26;
inline constexpr std::uint32_t kListenerTableSize = 24;

inline constexpr std::int32_t kDefaultLaunchContextSize = 2000;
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
