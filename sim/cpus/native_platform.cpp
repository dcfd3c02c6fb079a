// The platform functions of host/host_word.h for the applet running natively inside the
// simulator: words are translated through the active device's memory map.
#include "sim/cpus/native_platform.h"

#include <array>

#include "sim/firmware/firmware.h"

namespace vexo::sim {
namespace {

// Handler number i, counted from 0, has the code address base + 8 * i, so the third one gets
// 0x00A00011.
constexpr HostWord kNativeCodeBase = 0x00A00001;
constexpr std::size_t kMaxHandlers = 32;
std::array<HandlerFunction, kMaxHandlers> handlers{};
std::size_t handlerCount = 0;

Firmware& device() {
  Firmware* device = Firmware::active();
  // The dereference below relies on fault not returning.
  if (!device) fault("the applet called the host with no device running", 0);
  return *device;
}

}  // namespace

// A code below the base wraps round to a huge offset and so fails the count check; a code between
// two slots fails the remainder check.
HandlerFunction nativeHandlerAt(HostWord code) {
  const HostWord offset = code - kNativeCodeBase;
  if (offset % 8 != 0 || offset / 8 >= handlerCount) return nullptr;
  return handlers[offset / 8];
}

}  // namespace vexo::sim

namespace vexo {

HostWord addressOf(const void* pointer) {
  if (!pointer) return 0;
  // Null and 0 stand for each other in both directions, so neither reaches the memory map.
  if (auto word = sim::device().memory().addressOf(pointer)) return *word;
  sim::fault("the applet handed the host a pointer outside host-visible memory (a stack buffer?)",
             0);
}

void* pointerAt(HostWord word) {
  if (word == 0) return nullptr;
  // Zero bytes are asked for because a bare word does not tell how much the applet will touch.
  if (std::uint8_t* bytes = sim::device().memory().span(word, 0)) return bytes;
  sim::fault("the applet used a host word that names no mapped memory", word);
}

HostWord codeAddressOf(HandlerFunction handler) {
  // A handler handed over again keeps its first address and takes no new slot. Slots are not given
  // back, so the limit counts distinct handlers.
  for (std::size_t i = 0; i < sim::handlerCount; ++i) {
    if (sim::handlers[i] == handler) return sim::kNativeCodeBase + 8 * static_cast<HostWord>(i);
  }
  if (sim::handlerCount == sim::kMaxHandlers) sim::fault("too many applet handlers", 0);
  sim::handlers[sim::handlerCount] = handler;
  return sim::kNativeCodeBase + 8 * static_cast<HostWord>(sim::handlerCount++);
}

HostWord callCode(HostWord code, HostWord a0, HostWord a1, HostWord a2, HostWord a3, HostWord a4,
                  HostWord a5, HostWord a6) {
  return sim::device().callCode(code, {a0, a1, a2, a3, a4, a5, a6});
}

HostWord bindingPairAddress() { return sim::device().bindingPairAddress(); }

}  // namespace vexo
