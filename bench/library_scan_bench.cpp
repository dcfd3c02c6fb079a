// The library scan over a full library: 21 containers of 50 books each. Looking up the last book
// reads every header once, and so does looking up an id that no book has. A container whose
// tail is zero-filled reads as one empty book per 9 zero bytes: the lookup of a missing id at
// start-up must grow with their number, not its square.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/full_library.h"
#include "sim/firmware/firmware.h"
#include "storage/library_scan.h"
#include "tests/support/temp_folder.h"
#include "tools/codec/lzhuf_encoder.h"
#include "tools/library/container_writer.h"

namespace vexo {
namespace {

using bench::kBookCount;

class FullLibrary {
 public:
  FullLibrary() { bench::writeFullLibrary(folder_.path()); }

  sim::Firmware& device() { return device_; }

 private:
  test::TempFolder folder_;
  sim::Firmware device_{folder_.path()};
};

void BM_FindLastBookByIndex(benchmark::State& state) {
  FullLibrary library;
  const std::uint64_t before = library.device().bytesRead();
  for (auto _ : state) {
    if (!findBookByIndex(kBookCount, false)) state.SkipWithError("the last book was not found");
  }
  state.counters["bytes read"] =
      benchmark::Counter(static_cast<double>(library.device().bytesRead() - before),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FindLastBookByIndex)->Unit(benchmark::kMillisecond);

void BM_FindMissingBookById(benchmark::State& state) {
  FullLibrary library;
  const std::uint8_t missing[kBookIdSize] = {'m', 'i', 's', 's', 'i', 'n', 'g'};
  const std::uint64_t before = library.device().bytesRead();
  for (auto _ : state) {
    if (findBookById(missing) != 0) state.SkipWithError("a missing id was found");
  }
  state.counters["bytes read"] =
      benchmark::Counter(static_cast<double>(library.device().bytesRead() - before),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FindMissingBookById)->Unit(benchmark::kMillisecond);

// One book, then state.range(0) records of 9 zero bytes: an empty id, four empty lines and a
// dataSize of 0 each.
void BM_FindMissingBookByIdBehindAZeroFilledTail(benchmark::State& state) {
  test::TempFolder folder;
  const std::string text = "The only book.\r";
  const std::vector<std::uint8_t> stream =
      tools::compressBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  std::vector<std::uint8_t> bytes(std::begin(kContainerMagic), std::end(kContainerMagic));
  const std::vector<std::uint8_t> record =
      tools::bookRecordBytes(tools::BookEntry{"only", {"Only", "", "", ""}}, stream);
  bytes.insert(bytes.end(), record.begin(), record.end());
  bytes.resize(bytes.size() + 9 * static_cast<std::size_t>(state.range(0)), 0);
  test::writeBytes(folder.path() / "1209.vbd", bytes);
  sim::Firmware device{folder.path()};
  const std::uint8_t missing[kBookIdSize] = {'g', 'o', 'n', 'e'};
  for (auto _ : state) {
    if (findBookById(missing) != 0) state.SkipWithError("a missing id was found");
  }
  state.counters["empty records"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_FindMissingBookByIdBehindAZeroFilledTail)
    ->Arg(4000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexo
