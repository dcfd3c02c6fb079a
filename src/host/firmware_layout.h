// The firmware's memory layout as the applet meets it, written once: the application object, the
// dispatch tables, key events, launch contexts and the binding pointer. The applet, the
// simulator's firmware and the device platform all take these numbers from here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_word.h"

namespace vexo {

// The firmware keeps the address of the binding pair {table, base} in this word.
inline constexpr HostWord kBindingPointerAddress = 0x0037FFFC;

// The application object: the host view, the listener word and the timer storage.
inline constexpr std::uint32_t kReaderAppSize = 112;
inline constexpr std::uint32_t kViewSize = 76;
inline constexpr std::uint32_t kViewTableOffset = 16;  // the view's pointer to its DispatchTable
inline constexpr std::uint32_t kListenerOffset = 76;   // the word whose address is the listener
inline constexpr std::uint32_t kTimerOffset = 80;
inline constexpr std::uint32_t kTimerSize = 32;
static_assert(kListenerOffset == kViewSize && kTimerOffset == kListenerOffset + 4);
static_assert(kTimerOffset + kTimerSize == kReaderAppSize);

// A dispatch table: an 8-byte header, then one DispatchEntry per slot. When the firmware calls
// slot k of an object, it adds the entry's delta to the object's address and passes the result to
// the handler as its first argument. A listener's table holds its offset in the object in the
// header's first word.
struct DispatchEntry {
  std::int16_t delta;
  std::uint16_t index;
  HostWord handler;  // code address
};
inline constexpr std::uint32_t kDispatchHeaderSize = 8;
inline constexpr std::uint32_t kDispatchEntrySize = 8;
inline constexpr std::uint32_t kDispatchDeltaOffset = 0;
inline constexpr std::uint32_t kDispatchIndexOffset = 2;
inline constexpr std::uint32_t kDispatchHandlerOffset = 4;
static_assert(sizeof(DispatchEntry) == kDispatchEntrySize);
static_assert(offsetof(DispatchEntry, delta) == kDispatchDeltaOffset);
static_assert(offsetof(DispatchEntry, index) == kDispatchIndexOffset);
static_assert(offsetof(DispatchEntry, handler) == kDispatchHandlerOffset);

constexpr std::uint32_t dispatchEntryOffset(int slot) {
  return kDispatchHeaderSize + static_cast<std::uint32_t>(slot) * kDispatchEntrySize;
}
constexpr std::uint32_t dispatchTableSize(int slots) { return dispatchEntryOffset(slots); }

// The view's slots the applet takes over, and the listener's.
inline constexpr int kPaintSlot = 19;
inline constexpr int kKeySlot = 21;
inline constexpr int kDestroySlot = 26;
inline constexpr int kListenerTickSlot = 0;
inline constexpr int kListenerDestroySlot = 1;

// Of the firmware's key event record only the type and the code, both 16-bit, are read.
inline constexpr std::uint32_t kKeyEventTypeOffset = 12;
inline constexpr std::uint32_t kKeyEventCodeOffset = 14;
inline constexpr std::uint16_t kKeyPressed = 0x101;
inline constexpr std::uint16_t kKeyRepeated = 0x106;

// A launch context, as defaultLaunchContext is asked for one, holds the application data file's
// id, a signed 32-bit word, at byte 104.
inline constexpr std::int32_t kLaunchContextSize = 2000;
inline constexpr std::uint32_t kLaunchContextFileIdOffset = 104;

}  // namespace vexo
