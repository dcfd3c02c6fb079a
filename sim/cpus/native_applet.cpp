/*
 * Runs the applet as ordinary functions of the host program, with its state in one linker section.
 * A copy of that section taken during static initialisation is what loadImage writes back, so a
 * launch starts from the same bytes each time. Code addresses are turned into host functions by
 * nativeHandlerAt, and the state is given simulated addresses from kAppletStateBase up.
 */
#include "sim/cpus/native_applet.h"

#include <vector>

#include "app/applet_seam.h"
#include "app/reader_app.h"
#include "host/applet_state.h"
#include "sim/cpus/native_platform.h"

extern "C" {
extern std::uint8_t __start_vexobook_state[];
extern std::uint8_t __stop_vexobook_state[];
}

namespace vexo::sim {
namespace {

std::uint32_t stateSize() {
  return static_cast<std::uint32_t>(__stop_vexobook_state - __start_vexobook_state);
}

// The section holds sanitizer red zones between variables; copy it byte by byte, unchecked.
__attribute__((no_sanitize("address"))) void copyUnchecked(volatile std::uint8_t* dst,
                                                           const volatile std::uint8_t* src,
                                                           std::uint32_t count) {
  // Volatile accesses keep the compiler from turning this loop into a memcpy call, which
  // AddressSanitizer would check.
  for (std::uint32_t i = 0; i < count; ++i) dst[i] = src[i];
}

std::vector<std::uint8_t> snapshotState() {
  std::vector<std::uint8_t> bytes(stateSize());
  copyUnchecked(bytes.data(), __start_vexobook_state, stateSize());
  return bytes;
}

// Taken at program start, before any launch could change the state.
const std::vector<std::uint8_t> initialState = snapshotState();

}  // namespace

void NativeApplet::mapMemory(Memory& memory) {
  memory.addRegion(kAppletStateBase, __start_vexobook_state, stateSize(), "applet state");
}

void NativeApplet::loadImage() { restoreState(initialState); }

std::vector<std::uint8_t> NativeApplet::saveState() { return snapshotState(); }

void NativeApplet::restoreState(const std::vector<std::uint8_t>& bytes) {
  // Must precede the copy, which reads stateSize() bytes whatever the vector's length.
  if (bytes.size() != stateSize()) fault("a saved applet state of another size", 0);
  copyUnchecked(__start_vexobook_state, bytes.data(), stateSize());
}

HostWord NativeApplet::enter(HostWord launchContext) { return appEntry(launchContext); }

HostWord NativeApplet::call(HostWord code, const CallArguments& arguments) {
  HandlerFunction handler = nativeHandlerAt(code);
  if (!handler) fault("call of an address that is no applet handler", code);
  // Handlers take four words; the remaining call arguments are not passed on.
  return handler(arguments[0], arguments[1], arguments[2], arguments[3]);
}

bool NativeApplet::ownsCode(HostWord code) const { return nativeHandlerAt(code) != nullptr; }

HostWord NativeApplet::seamAddress() const {
  // The record must lie in the state section: one 0x40 bytes into it gets the address 0x20000040.
  const auto* record = reinterpret_cast<const std::uint8_t*>(&vexobookAppletSeam);
  return kAppletStateBase + static_cast<HostWord>(record - __start_vexobook_state);
}

}  // namespace vexo::sim
