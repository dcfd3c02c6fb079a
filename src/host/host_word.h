// Host words: every value that crosses the boundary between the applet and the firmware.
//
// On the device a host word is simply a 32-bit address and these conversions are casts. In the
// simulator the firmware's memory lives at a 32-bit base of its own, so the platform translates.
// Buffers handed to the firmware must therefore live in host memory (memAlloc blocks) or in
// applet module state (VEXO_STATE); never on the stack.
#pragma once

#include <cstdint>

namespace vexo {

using HostWord = std::uint32_t;

// Every handler the firmware can call takes and returns words, so one call form fits every slot.
using HandlerFunction = HostWord (*)(HostWord, HostWord, HostWord, HostWord);

// Provided by the platform (device or simulator), chosen by the build.
HostWord addressOf(const void* pointer);
void* pointerAt(HostWord word);
HostWord codeAddressOf(HandlerFunction handler);
HostWord callCode(HostWord code, HostWord a0 = 0, HostWord a1 = 0, HostWord a2 = 0, HostWord a3 = 0,
                  HostWord a4 = 0, HostWord a5 = 0, HostWord a6 = 0);
// The word stored at the firmware's fixed binding pointer: the address of {table, base}.
HostWord bindingPairAddress();

template <class T>
T* pointerTo(HostWord word) {
  return static_cast<T*>(pointerAt(word));
}

// Signed values travel as their two's-complement bit pattern.
constexpr HostWord wordOf(std::int32_t value) { return static_cast<HostWord>(value); }
constexpr std::int32_t signedOf(HostWord word) { return static_cast<std::int32_t>(word); }

}  // namespace vexo
