// Scripted runs: a line of key names driven through the firmware stand-in, as a user would press
// them, with a timer tick after each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sim/cpus/arm_cpu.h"
#include "sim/firmware/firmware.h"

namespace vexo::sim {

struct KeyStep {
  std::uint16_t code;
};
// The firmware destroys the applet and launches it afresh on the same folder.
struct RelaunchStep {};
using ScriptStep = std::variant<KeyStep, RelaunchStep>;

struct ParsedScript {
  std::vector<ScriptStep> steps;
  std::vector<std::string> tokens;  // each step as written
  std::string error;                // empty when every token was understood
};

// Space-separated tokens: 0-9, *, #, next, prev, select, back, relaunch.
ParsedScript parseScript(std::string_view keys);

// Each key is a press followed by a tick; after the last step come a tick and a paint.
void runStep(Firmware& device, const ScriptStep& step);
void runScript(Firmware& device, const std::vector<ScriptStep>& steps);

// What a step cost the emulated core: its key press (or relaunch), then the tick and the paint
// after it. Firmware calls are service calls; the host view's own handlers are not counted.
struct StepCost {
  std::uint64_t keyInstructions = 0;
  std::uint64_t keyFirmwareCalls = 0;
  std::uint64_t paintInstructions = 0;
  std::uint64_t paintFirmwareCalls = 0;
};

// runScript on a device whose applet runs on `cpu`, counting instructions from the first step
// on (counting slows the emulation); one cost per step.
std::vector<StepCost> runScriptCounting(Firmware& device, ArmCpu& cpu,
                                        const std::vector<ScriptStep>& steps);

}  // namespace vexo::sim
