// The device image on the emulated ARM core: ARM instructions executed per key for page down,
// for saving a bookmark, for page up deep in a long book (which decodes the text again from its
// start) and for going to the end, with the firmware service calls each key makes and those of
// the paint that follows (the calls that draw one page). A 1 MiB book also reports what going to
// its end and page up at its end cost per byte of text decoded and per byte of stream read, and a
// book of exactly the part limit of `vexobook add --split auto` what page up at its end costs
// against its budget, with its lines left to the reader and set by the tool.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "sim/cpus/arm_cpu.h"
#include "sim/firmware/firmware.h"
#include "sim/front_ends/keypad.h"
#include "tests/support/container_books.h"
#include "tests/support/russian_prose.h"
#include "tests/support/temp_folder.h"
#include "tools/device_text/book_split.h"
#include "tools/device_text/line_setter.h"

namespace vexo {
namespace {

constexpr std::size_t kLongBookBytes = 60000;
constexpr std::uint64_t kLongBookSeed = 7;
constexpr std::size_t kMebibyteBookBytes = 1 << 20;
constexpr std::uint64_t kMebibyteBookSeed = 12;

std::uint16_t key(const char* name) { return *sim::keyCodeOf(name); }

// One book of Russian prose, open on the reading screen of the device image.
class ArmReader {
 public:
  ArmReader(std::size_t bookBytes, std::uint64_t seed)
      : ArmReader(test::generateRussianProse(bookBytes, seed)) {}
  explicit ArmReader(const std::vector<std::uint8_t>& text) {
    book_ = test::addBook(folder_ / "1209.vbd", {"novel", {"Long prose", "", "", ""}}, text);
    auto cpu = std::make_unique<sim::ArmCpu>(VEXO_DEVICE_IMAGE);
    cpu_ = cpu.get();
    device_ = std::make_unique<sim::Firmware>(folder_.path(), std::move(cpu));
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

  // What a key and its paint cost, on average over the iterations.
  double instructionsPerKey(const benchmark::State& state) const {
    return static_cast<double>(keyInstructions + paintInstructions) /
           static_cast<double>(state.iterations());
  }

  // For keys that decode the whole text once: what the key and its paint cost per byte of text,
  // and the key's firmware calls per byte of the book's stream.
  void reportPerByte(benchmark::State& state) const {
    const auto perByte = [&state](std::uint64_t total, std::uint32_t bytes) {
      return static_cast<double>(total) / static_cast<double>(state.iterations()) /
             static_cast<double>(bytes);
    };
    state.counters["instructions_per_text_byte"] =
        perByte(keyInstructions + paintInstructions, book_.textSize);
    state.counters["key_service_calls_per_stream_byte"] = perByte(keyServices, book_.dataSize);
    state.counters["text_bytes"] = book_.textSize;
    state.counters["stream_bytes"] = book_.dataSize;
  }

 private:
  test::TempFolder folder_;
  test::AddedBook book_{};
  sim::ArmCpu* cpu_ = nullptr;
  std::unique_ptr<sim::Firmware> device_;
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
  ArmReader reader(kLongBookBytes, kLongBookSeed);
  for (auto _ : state) reader.measure("5");
  reader.report(state);
}
BENCHMARK(BM_ArmPageDown)->Iterations(100)->Unit(benchmark::kMillisecond);

// Each turn takes the reader to where the key starts, untimed, then measures the key.
void measureFrom(benchmark::State& state, ArmReader& reader, const char* start, const char* key) {
  for (auto _ : state) {
    state.PauseTiming();
    reader.press(start);
    state.ResumeTiming();
    reader.measure(key);
  }
}

// Saving a bookmark writes the state and decodes no text: the "*" that opens the prompt and a
// line down, so that every save changes the state, are untimed; the digit is measured.
void BM_ArmBookmarkSave(benchmark::State& state) {
  if (!imageBuilt(state)) return;
  ArmReader reader(kLongBookBytes, kLongBookSeed);
  const char* const slots[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
  std::size_t next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    reader.press("4");
    reader.press("*");
    state.ResumeTiming();
    reader.measure(slots[next++ % std::size(slots)]);
  }
  reader.report(state);
}
BENCHMARK(BM_ArmBookmarkSave)->Iterations(18)->Unit(benchmark::kMillisecond);

void BM_ArmPageUpDeep(benchmark::State& state) {
  if (!imageBuilt(state)) return;
  ArmReader reader(kLongBookBytes, kLongBookSeed);
  reader.press("6");
  for (auto _ : state) reader.measure("2");
  reader.report(state);
}
BENCHMARK(BM_ArmPageUpDeep)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_ArmGoToEnd(benchmark::State& state) {
  if (!imageBuilt(state)) return;
  ArmReader reader(kLongBookBytes, kLongBookSeed);
  measureFrom(state, reader, "3", "6");
  reader.report(state);
}
BENCHMARK(BM_ArmGoToEnd)->Iterations(5)->Unit(benchmark::kMillisecond);

// Going to the end of the 1 MiB book from its start decodes all of its text.
void BM_ArmMebibyteGoToEnd(benchmark::State& state) {
  if (!imageBuilt(state)) return;
  ArmReader reader(kMebibyteBookBytes, kMebibyteBookSeed);
  measureFrom(state, reader, "3", "6");
  reader.report(state);
  reader.reportPerByte(state);
}
BENCHMARK(BM_ArmMebibyteGoToEnd)->Iterations(2)->Unit(benchmark::kMillisecond);

// Page up on the last page of the 1 MiB book decodes the text again from its start.
void BM_ArmMebibytePageUpAtTheEnd(benchmark::State& state) {
  if (!imageBuilt(state)) return;
  ArmReader reader(kMebibyteBookBytes, kMebibyteBookSeed);
  measureFrom(state, reader, "6", "2");
  reader.report(state);
  reader.reportPerByte(state);
}
BENCHMARK(BM_ArmMebibytePageUpAtTheEnd)->Iterations(2)->Unit(benchmark::kMillisecond);

// A part of the auto limit's size: page up at its end must stay within one second at 100 MHz.
void BM_ArmAutoSplitLimitPageUpAtTheEnd(benchmark::State& state) {
  if (!imageBuilt(state)) return;
  constexpr double kBudget = 100e6;
  ArmReader reader(tools::kAutoPartLimit, kMebibyteBookSeed);
  measureFrom(state, reader, "6", "2");
  reader.report(state);
  reader.reportPerByte(state);
  const double instructions = reader.instructionsPerKey(state);
  state.counters["page_up_instructions"] = instructions;
  state.counters["within_budget"] = instructions <= kBudget ? 1 : 0;
  if (instructions > kBudget)
    state.SkipWithError("page up at the end of a part of the auto limit passes 100M instructions");
}
BENCHMARK(BM_ArmAutoSplitLimitPageUpAtTheEnd)->Iterations(2)->Unit(benchmark::kMillisecond);

// The same part with its lines set by the tool, hyphenated: the setter's marks make more bytes to
// decode, and fewer, shorter line fills, within the same budget.
void BM_ArmSetAutoSplitLimitPageUpAtTheEnd(benchmark::State& state) {
  if (!imageBuilt(state)) return;
  constexpr double kBudget = 100e6;
  const tools::Hyphenator hyphenator;
  const std::vector<std::uint8_t> prose =
      test::generateRussianProse(tools::kAutoPartLimit, kMebibyteBookSeed);
  std::string set = tools::setText(std::string(prose.begin(), prose.end()), &hyphenator);
  set.resize(tools::kAutoPartLimit);
  ArmReader reader(std::vector<std::uint8_t>(set.begin(), set.end()));
  measureFrom(state, reader, "6", "2");
  reader.report(state);
  reader.reportPerByte(state);
  const double instructions = reader.instructionsPerKey(state);
  state.counters["page_up_instructions"] = instructions;
  state.counters["within_budget"] = instructions <= kBudget ? 1 : 0;
  if (instructions > kBudget)
    state.SkipWithError("page up at the end of a set part of the auto limit passes 100M");
}
BENCHMARK(BM_ArmSetAutoSplitLimitPageUpAtTheEnd)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexo
