// The library screen of the device image on the emulated ARM core, in the full library of 1,050
// books, kept in 21 containers or in one: ARM instructions and firmware calls of next and
// previous at book 1,000 and at the last book, of runs of keys over the whole library, and of the
// start-up that finds the saved book by its id. The second argument is the number of containers.
// Firmware calls are counted in all (the save of the state after a move among them) and on the
// book containers alone, the calls of the moves themselves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/full_library.h"
#include "sim/cpus/arm_cpu.h"
#include "sim/firmware/firmware.h"
#include "sim/front_ends/keypad.h"
#include "storage/library_scan.h"
#include "storage/saved_state.h"
#include "tests/support/temp_folder.h"

namespace vexo {
namespace {

using bench::kBookCount;

struct Cost {
  std::uint64_t instructions = 0;
  std::uint64_t serviceCalls = 0;
  std::uint64_t containerCalls = 0;
};

// The full library on the device image, launched on the library screen at book `selected`: the
// native applet saves that selection first, so that the image's start-up finds it by its id.
class ArmLibrary {
 public:
  ArmLibrary(std::int32_t selected, std::int32_t containers) {
    bench::writeFullLibrary(folder_.path(), containers);
    {
      sim::Firmware native{folder_.path()};
      native.launch();
      selectBook(selected);
      saveStateLibrary();
    }
    auto cpu = std::make_unique<sim::ArmCpu>(VEXO_DEVICE_IMAGE);
    cpu_ = cpu.get();
    cpu_->setInstructionCounting(true);
    device_ = std::make_unique<sim::Firmware>(folder_.path(), std::move(cpu));
    startUp = costOf([this] { device_->launch(); });
    device_->tick();
  }

  Cost relaunch() {
    device_->destroy();
    const Cost cost = costOf([this] { device_->launch(); });
    device_->tick();
    return cost;
  }

  // Presses a key; what the key itself cost (the paint after it reads no file).
  Cost press(const char* name) {
    const Cost cost = costOf([&] { device_->pressKey(*sim::keyCodeOf(name)); });
    device_->tick();
    return cost;
  }

  std::string selectedLine() const { return device_->screenContents().bookLines[0]; }

  Cost startUp;

 private:
  template <class Action>
  Cost costOf(const Action& action) {
    const Cost before{cpu_->instructionsExecuted(), cpu_->serviceCalls(),
                      device_->containerCalls()};
    action();
    return {cpu_->instructionsExecuted() - before.instructions,
            cpu_->serviceCalls() - before.serviceCalls,
            device_->containerCalls() - before.containerCalls};
  }

  test::TempFolder folder_;
  sim::ArmCpu* cpu_ = nullptr;
  std::unique_ptr<sim::Firmware> device_;
};

bool imageBuilt(benchmark::State& state) {
  if (std::filesystem::exists(VEXO_DEVICE_IMAGE)) return true;
  state.SkipWithError("the device image was not built (no arm-none-eabi-gcc)");
  return false;
}

std::string authorLine(std::int32_t book) { return "Author " + std::to_string(book); }

class CostCounters {
 public:
  void add(const Cost& cost) {
    total_.instructions += cost.instructions;
    total_.serviceCalls += cost.serviceCalls;
    total_.containerCalls += cost.containerCalls;
    most_.instructions = std::max(most_.instructions, cost.instructions);
    most_.containerCalls = std::max(most_.containerCalls, cost.containerCalls);
    ++count_;
  }
  void report(benchmark::State& state) const {
    const auto mean = [this](std::uint64_t total) {
      return static_cast<double>(total) / static_cast<double>(count_);
    };
    state.counters["instructions"] = mean(total_.instructions);
    state.counters["service_calls"] = mean(total_.serviceCalls);
    state.counters["container_calls"] = mean(total_.containerCalls);
    state.counters["most_instructions"] = static_cast<double>(most_.instructions);
    state.counters["most_container_calls"] = static_cast<double>(most_.containerCalls);
  }

 private:
  Cost total_;
  Cost most_;
  std::uint64_t count_ = 0;
};

// Each turn measures `key` from book `from`, then goes back there with `back` when it moved.
void measureMove(benchmark::State& state, const char* key, std::int32_t step, const char* back) {
  if (!imageBuilt(state)) return;
  const auto from = static_cast<std::int32_t>(state.range(0));
  ArmLibrary library(from, static_cast<std::int32_t>(state.range(1)));
  if (library.selectedLine() != authorLine(from)) state.SkipWithError("not on the book asked for");
  const std::int32_t to = std::clamp(from + step, 1, kBookCount);
  CostCounters counters;
  for (auto _ : state) {
    counters.add(library.press(key));
    if (library.selectedLine() != authorLine(to)) state.SkipWithError("the move went elsewhere");
    state.PauseTiming();
    if (to != from) library.press(back);
    state.ResumeTiming();
  }
  counters.report(state);
}

void moveArguments(benchmark::internal::Benchmark* b) {
  for (const std::int32_t containers : {bench::kContainers, 1}) {
    for (const std::int32_t book : {1000, kBookCount}) b->Args({book, containers});
  }
}

void BM_ArmLibraryNext(benchmark::State& state) { measureMove(state, "next", 1, "prev"); }
BENCHMARK(BM_ArmLibraryNext)->Apply(moveArguments)->Iterations(10);

void BM_ArmLibraryPrevious(benchmark::State& state) { measureMove(state, "prev", -1, "next"); }
BENCHMARK(BM_ArmLibraryPrevious)->Apply(moveArguments)->Iterations(10);

// A run of `key` presses from book `from` to book `to`, each press measured: the worst key of
// the run is the figure, the table of the records before the selected book running out on the
// way included.
void measureRun(benchmark::State& state, const char* key, std::int32_t from, std::int32_t to) {
  if (!imageBuilt(state)) return;
  const std::int32_t step = to > from ? 1 : -1;
  CostCounters counters;
  for (auto _ : state) {
    state.PauseTiming();
    ArmLibrary library(from, static_cast<std::int32_t>(state.range(0)));
    state.ResumeTiming();
    for (std::int32_t book = from + step; book != to + step; book += step) {
      counters.add(library.press(key));
      if (library.selectedLine() != authorLine(book)) state.SkipWithError("the key went elsewhere");
    }
  }
  counters.report(state);
}

// Previous after previous from the last book, 200 of them.
void BM_ArmLibraryPreviousRun(benchmark::State& state) {
  measureRun(state, "prev", kBookCount, kBookCount - 200);
}
BENCHMARK(BM_ArmLibraryPreviousRun)->Arg(bench::kContainers)->Arg(1)->Iterations(1);

// Previous from the last book down to book 1, across every container.
void BM_ArmLibraryPreviousWalk(benchmark::State& state) {
  measureRun(state, "prev", kBookCount, 1);
}
BENCHMARK(BM_ArmLibraryPreviousWalk)->Arg(bench::kContainers)->Arg(1)->Iterations(1);

// Next from book 1 up to the last book.
void BM_ArmLibraryNextWalk(benchmark::State& state) { measureRun(state, "next", 1, kBookCount); }
BENCHMARK(BM_ArmLibraryNextWalk)->Arg(bench::kContainers)->Arg(1)->Iterations(1);

// Start-up on the library screen: the saved book is found by its id, passing every header up to
// its own.
void BM_ArmLibraryStartUpById(benchmark::State& state) {
  if (!imageBuilt(state)) return;
  const auto selected = static_cast<std::int32_t>(state.range(0));
  ArmLibrary library(selected, static_cast<std::int32_t>(state.range(1)));
  CostCounters counters;
  for (auto _ : state) {
    counters.add(library.relaunch());
    if (library.selectedLine() != authorLine(selected)) state.SkipWithError("not found by its id");
  }
  counters.report(state);
  state.counters["container_calls_per_header"] =
      state.counters["container_calls"] / static_cast<double>(selected);
}
BENCHMARK(BM_ArmLibraryStartUpById)->Apply(moveArguments)->Iterations(3);

}  // namespace
}  // namespace vexo
