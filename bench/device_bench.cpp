// The device image on the emulated ARM core: ARM instructions executed per key for page down,
// for page up deep in a long book (which decodes the text again from its start) and for going to
// the end, with the firmware service calls each key makes and those of the paint that follows
// (the calls that draw one page).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "sim/arm_cpu.h"
#include "sim/device.h"
#include "sim/keypad.h"
#include "tests/support/temp_folder.h"
#include "tools/container_writer.h"
#include "tools/russian_prose.h"

namespace vexo {
namespace {

constexpr std::size_t kBookBytes = 60000;

std::uint16_t key(const char* name) { return *sim::keyCodeOf(name); }

// One long book, open on the reading screen of the device image.
class ArmReader {
 public:
  ArmReader() {
    tools::addBook(folder_ / "1209.vbd", {"novel", {"Long prose", "", "", ""}},
                   tools::generateRussianProse(kBookBytes, 7));
    auto cpu = std::make_unique<sim::ArmCpu>(VEXO_DEVICE_IMAGE);
    cpu_ = cpu.get();
    device_ = std::make_unique<sim::Device>(folder_.path(), std::move(cpu));
    device_->launch();
    press("select");
    cpu_->setInstructionCounting(true);
  }

  void press(const char* name) {
    device_->pressKey(key(name));
    device_->tick();
  }

  // Presses a key and adds what it and the paint after it cost to the totals.
  void measure(const char* name) {
    std::uint64_t instructions = cpu_->instructionsExecuted();
    std::uint64_t services = cpu_->serviceCalls();
    device_->pressKey(key(name));
    keyInstructions += cpu_->instructionsExecuted() - instructions;
    keyServices += cpu_->serviceCalls() - services;
    instructions = cpu_->instructionsExecuted();
    services = cpu_->serviceCalls();
    device_->tick();
    paintInstructions += cpu_->instructionsExecuted() - instructions;
    paintServices += cpu_->serviceCalls() - services;
  }

  void report(benchmark::State& state) const {
    const auto perKey = [](std::uint64_t total) {
      return benchmark::Counter(static_cast<double>(total), benchmark::Counter::kAvgIterations);
    };
    state.counters["key_instructions"] = perKey(keyInstructions);
    state.counters["key_service_calls"] = perKey(keyServices);
    state.counters["paint_instructions"] = perKey(paintInstructions);
    state.counters["paint_service_calls"] = perKey(paintServices);
  }

 private:
  test::TempFolder folder_;
  sim::ArmCpu* cpu_ = nullptr;
  std::unique_ptr<sim::Device> device_;
  std::uint64_t keyInstructions = 0;
  std::uint64_t keyServices = 0;
  std::uint64_t paintInstructions = 0;
  std::uint64_t paintServices = 0;
};

bool imageBuilt(benchmark::State& state) {
  if (std::filesystem::exists(VEXO_DEVICE_IMAGE)) return true;
  state.SkipWithError("the device image was not built (no arm-none-eabi-gcc)");
  return false;
}

void BM_ArmPageDown(benchmark::State& state) {
  if (!imageBuilt(state)) return;
  ArmReader reader;
  for (auto _ : state) reader.measure("5");
  reader.report(state);
}
BENCHMARK(BM_ArmPageDown)->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_ArmPageUpDeep(benchmark::State& state) {
  if (!imageBuilt(state)) return;
  ArmReader reader;
  reader.press("6");
  for (auto _ : state) reader.measure("2");
  reader.report(state);
}
BENCHMARK(BM_ArmPageUpDeep)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_ArmGoToEnd(benchmark::State& state) {
  if (!imageBuilt(state)) return;
  ArmReader reader;
  for (auto _ : state) {
    state.PauseTiming();
    reader.press("3");
    state.ResumeTiming();
    reader.measure("6");
  }
  reader.report(state);
}
BENCHMARK(BM_ArmGoToEnd)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexo
