// The interactive front end: the display drawn in the terminal with half blocks, the keyboard as
// the keypad, the timer on the wall clock.
#pragma once

#include "sim/firmware/firmware.h"

namespace vexo::sim {

// Runs until the user quits (the firmware then destroys the applet) or a signal ends it; the
// terminal is restored in every case. Returns the exit status.
int runTerminal(Firmware& device, int scale);

}  // namespace vexo::sim
