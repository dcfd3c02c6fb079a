// Runs a key script on the native applet or on the device image and records what the handheld
// shows and stores after every step, for the tests that compare the two.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/cpus/arm_cpu.h"
#include "sim/firmware/firmware.h"
#include "sim/front_ends/script.h"
#include "tests/support/temp_folder.h"

namespace vexo::test {

// The image the build made; the tests skip when it is missing (no ARM toolchain).
inline std::filesystem::path deviceImagePath() { return VEXO_DEVICE_IMAGE; }
inline bool deviceImageBuilt() { return std::filesystem::exists(deviceImagePath()); }

struct StepRecord {
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint8_t> stateFile;
  std::string screen;
};

struct ScriptRun {
  std::vector<StepRecord> steps;  // after the launch's first paint, then after each step
  std::vector<std::string> trace;
};

inline StepRecord recordStep(const sim::Firmware& device, const std::filesystem::path& folder) {
  const std::uint8_t* pixels = device.display().pixels();
  return {{pixels, pixels + sim::kDisplayWidth * sim::kDisplayHeight},
          readBytes(folder / "state.rms"),
          sim::describeScreen(device.screenContents())};
}

// A null cpu runs the native applet. The library is copied first, so runs never share a state file.
inline ScriptRun runOnCopy(const std::filesystem::path& library,
                           std::unique_ptr<sim::AppletCpu> cpu,
                           const std::vector<sim::ScriptStep>& steps) {
  TempFolder folder;
  for (const auto& entry : std::filesystem::directory_iterator(library)) {
    std::filesystem::copy_file(entry.path(), folder.path() / entry.path().filename());
  }
  ScriptRun run;
  sim::Firmware device(folder.path(), std::move(cpu));
  device.launch();
  device.tick();
  run.steps.push_back(recordStep(device, folder.path()));
  for (const sim::ScriptStep& step : steps) {
    sim::runStep(device, step);
    run.steps.push_back(recordStep(device, folder.path()));
  }
  device.destroy();
  run.trace = device.trace();
  return run;
}

}  // namespace vexo::test
