// What the simulator reads of the applet, for either CPU: the applet's seam record
// (app/applet_seam.h) at a firmware address, and through it what the screen shows.
#pragma once

#include "host/host_word.h"
#include "sim/firmware/memory.h"
#include "sim/front_ends/screen_contents.h"

namespace vexo::sim {

// Throws std::runtime_error when the record is of another version than this simulator reads, or
// names memory the firmware cannot see (an applet that has not been launched yet).
ScreenContents readScreenContents(const Memory& memory, HostWord seamAddress);

}  // namespace vexo::sim
