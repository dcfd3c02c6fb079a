// The interactive front end: the display drawn in the terminal in the largest cells that fit,
// the keyboard as the keypad, the timer on the wall clock.
#pragma once

#include <optional>

#include "sim/firmware/firmware.h"
#include "sim/front_ends/terminal_cells.h"

namespace vexo::sim {

struct DrawingChoice {
  int scale = 1;                  // the largest scale to draw at
  std::optional<CellKind> cells;  // these cells only, when given
};

// Runs until the user quits (the firmware then destroys the applet) or a signal ends it; the
// terminal is restored in every case. The drawing is chosen again whenever the terminal is
// resized. Returns the exit status.
int runTerminal(Firmware& device, const DrawingChoice& choice);

}  // namespace vexo::sim
