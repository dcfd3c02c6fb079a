/*
 * Runs the applet as ordinary host code and gives the simulator access to its state. The applet's
 * variables share one linker section, which is mapped into the firmware's memory, copied out as a
 * snapshot and written back to start afresh. Handler addresses from the firmware are looked up and
 * called as host functions. The screen's contents are read straight from the applet's variables.
 */
#include "sim/native_applet.h"

#include <cstring>
#include <vector>

#include "app/reader_app.h"
#include "app/ui_mode.h"
#include "host/applet_state.h"
#include "screens/bookmark_prompt.h"
#include "sim/native_platform.h"
#include "storage/library_scan.h"
#include "text/page_window.h"

extern "C" {
// The linker defines these two symbols as the bounds of the section vexobook_state; they must
// follow the name in VEXO_STATE_SECTION.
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
  // The volatile accesses keep the compiler from turning this loop into a memcpy call, which the
  // sanitizer would check.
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

// Maps the live section, not a copy: what the firmware writes there changes the applet's variables
// at once.
void NativeApplet::mapMemory(Memory& memory) {
  memory.addRegion(kAppletStateBase, __start_vexobook_state, stateSize(), "applet state");
}

void NativeApplet::loadImage() { restoreState(initialState); }

std::vector<std::uint8_t> NativeApplet::saveState() { return snapshotState(); }

void NativeApplet::restoreState(const std::vector<std::uint8_t>& bytes) {
  // A shorter vector would be read past its end, and a longer one would not match the section. The
  // fault gives address 0 because no device address is involved.
  if (bytes.size() != stateSize()) fault("a saved applet state of another size", 0);
  copyUnchecked(__start_vexobook_state, bytes.data(), stateSize());
}

HostWord NativeApplet::enter(HostWord launchContext) { return appEntry(launchContext); }

HostWord NativeApplet::call(HostWord code, const CallArguments& arguments) {
  HandlerFunction handler = nativeHandlerAt(code);
  // Only a registered handler may be called; any other word is not a host function pointer.
  if (!handler) fault("call of an address that is no applet handler", code);
  return handler(arguments[0], arguments[1], arguments[2], arguments[3]);
}

bool NativeApplet::ownsCode(HostWord code) const { return nativeHandlerAt(code) != nullptr; }

ScreenContents NativeApplet::screenContents() const {
  ScreenContents contents;
  contents.uiMode = static_cast<std::uint32_t>(uiMode());
  for (std::size_t slot = 0; slot < contents.pageLines.size(); ++slot) {
    const auto* text = reinterpret_cast<const char*>(lineSlot(static_cast<std::int32_t>(slot)));
    // strnlen stops at the slot's size, so a line that fills its slot without a terminating zero
    // is still read within bounds.
    contents.pageLines[slot].assign(text, strnlen(text, kLineSlotSize));
  }
  contents.promptMode = static_cast<std::uint32_t>(promptMode());
  contents.hasBook = currentBookIndex != -1;
  // Four entries, so bookLines must not have more. They are copied even when hasBook is false.
  const std::uint8_t* lines[] = {currentBook.line1, currentBook.line2, currentBook.line3,
                                 currentBook.line4};
  for (std::size_t i = 0; i < contents.bookLines.size(); ++i) {
    const auto* text = reinterpret_cast<const char*>(lines[i]);
    contents.bookLines[i].assign(text, strnlen(text, kBookLineSize));
  }
  return contents;
}

}  // namespace vexo::sim
