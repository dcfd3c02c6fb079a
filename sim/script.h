// Scripted runs: a line of key names driven through the firmware stand-in, as a user would press
// them, with a timer tick after each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sim/device.h"

namespace vexo::sim {

struct KeyStep {
  std::uint16_t code;
};
// The firmware destroys the applet and launches it afresh on the same folder.
struct RelaunchStep {};
using ScriptStep = std::variant<KeyStep, RelaunchStep>;

struct ParsedScript {
  std::vector<ScriptStep> steps;
  std::string error;  // empty when every token was understood
};

// Space-separated tokens: 0-9, *, #, next, prev, select, back, relaunch.
ParsedScript parseScript(std::string_view keys);

// Each key is a press followed by a tick; after the last step come a tick and a paint.
void runStep(Device& device, const ScriptStep& step);
void runScript(Device& device, const std::vector<ScriptStep>& steps);

}  // namespace vexo::sim
