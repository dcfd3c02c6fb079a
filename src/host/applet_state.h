// All mutable module-level state of the applet lives in one linker section. A launch must start
// from the image's initial state: the device gets that by loading the image, the simulator by
// restoring this section to the snapshot it took before the first launch. The build checks that
// no applet object keeps state anywhere else.
#pragma once

#define VEXO_STATE_SECTION "vexobook_state"
#define VEXO_STATE __attribute__((section(VEXO_STATE_SECTION), used))
