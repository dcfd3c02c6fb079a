/*
 * Turns a line of key names into steps and plays them on a device. Parsing finishes before
 * anything runs, so a mistyped name can be reported without a key being pressed.
 */
#include "sim/script.h"

#include "sim/keypad.h"

namespace vexo::sim {

ParsedScript parseScript(std::string_view keys) {
  ParsedScript script;
  std::size_t position = 0;
  while (position < keys.size()) {
    const std::size_t start = keys.find_first_not_of(" \t\n", position);
    if (start == std::string_view::npos) break;
    std::size_t end = keys.find_first_of(" \t\n", start);
    if (end == std::string_view::npos) end = keys.size();
    // A token is a whole name: "1 2" gives two key steps, but "12" is an unknown key.
    const std::string_view token = keys.substr(start, end - start);
    position = end;
    if (token == "relaunch") {
      script.steps.emplace_back(RelaunchStep{});
    } else if (auto code = keyCodeOf(token)) {
      script.steps.emplace_back(KeyStep{*code});
    } else {
      script.error = "unknown key '" + std::string(token) +
                     "' (keys are 0-9, *, #, next, prev, select, back and relaunch)";
      // Drops the steps already parsed, so that a script with an error has none to run.
      script.steps.clear();
      return script;
    }
  }
  return script;
}

void runStep(Device& device, const ScriptStep& step) {
  if (const auto* key = std::get_if<KeyStep>(&step)) {
    device.pressKey(key->code, kKeyPressed);
  } else {
    device.relaunch();
  }
  device.tick();
}

// With no steps it still ticks and paints once, so there is a screen to look at.
void runScript(Device& device, const std::vector<ScriptStep>& steps) {
  for (const ScriptStep& step : steps) runStep(device, step);
  device.tick();
  device.paint();
}

}  // namespace vexo::sim
