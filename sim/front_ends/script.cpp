/*
 * Splits a line of key names into steps and plays them on a device. runScript and
 * runScriptCounting drive the device in the same order, press or relaunch and then a tick for each
 * step, with a closing tick and paint; the counting run also reads the CPU's counters around each
 * half of a step.
 */
#include "sim/front_ends/script.h"

#include "sim/front_ends/keypad.h"

namespace vexo::sim {

ParsedScript parseScript(std::string_view keys) {
  ParsedScript script;
  std::size_t position = 0;
  while (position < keys.size()) {
    const std::size_t start = keys.find_first_not_of(" \t\n", position);
    if (start == std::string_view::npos) break;
    std::size_t end = keys.find_first_of(" \t\n", start);
    // The last token may end with the text instead of a separator.
    if (end == std::string_view::npos) end = keys.size();
    const std::string_view token = keys.substr(start, end - start);
    position = end;
    script.tokens.emplace_back(token);
    if (token == "relaunch") {
      script.steps.emplace_back(RelaunchStep{});
    } else if (auto code = keyCodeOf(token)) {
      script.steps.emplace_back(KeyStep{*code});
    } else {
      // One unknown token discards the whole script, so a caller never gets the steps before it as
      // a partial run.
      script.error = "unknown key '" + std::string(token) +
                     "' (keys are 0-9, *, #, next, prev, select, back and relaunch)";
      script.steps.clear();
      script.tokens.clear();
      return script;
    }
  }
  return script;
}

namespace {

void pressOrRelaunch(Firmware& device, const ScriptStep& step) {
  if (const auto* key = std::get_if<KeyStep>(&step)) {
    device.pressKey(key->code, kKeyPressed);
  } else {
    device.relaunch();
  }
}

void finishScript(Firmware& device) {
  device.tick();
  device.paint();
}

}  // namespace

void runStep(Firmware& device, const ScriptStep& step) {
  pressOrRelaunch(device, step);
  device.tick();
}

void runScript(Firmware& device, const std::vector<ScriptStep>& steps) {
  for (const ScriptStep& step : steps) runStep(device, step);
  finishScript(device);
}

std::vector<StepCost> runScriptCounting(Firmware& device, ArmCpu& cpu,
                                        const std::vector<ScriptStep>& steps) {
  cpu.setInstructionCounting(true);
  std::vector<StepCost> costs;
  for (const ScriptStep& step : steps) {
    StepCost cost;
    // The counters are running totals, so costs are differences. With 1000 instructions before the
    // press, 1300 after it and 1800 after the tick, the key costs 300 and the paint 1800 - 1000 -
    // 300 = 500.
    const std::uint64_t instructions = cpu.instructionsExecuted();
    const std::uint64_t calls = cpu.serviceCalls();
    pressOrRelaunch(device, step);
    cost.keyInstructions = cpu.instructionsExecuted() - instructions;
    cost.keyFirmwareCalls = cpu.serviceCalls() - calls;
    device.tick();
    cost.paintInstructions = cpu.instructionsExecuted() - instructions - cost.keyInstructions;
    cost.paintFirmwareCalls = cpu.serviceCalls() - calls - cost.keyFirmwareCalls;
    costs.push_back(cost);
  }
  // Switched off before the closing tick and paint, which belong to no step's cost.
  cpu.setInstructionCounting(false);
  finishScript(device);
  return costs;
}

}  // namespace vexo::sim
