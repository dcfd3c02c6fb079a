// Our LZHUF encoder against the classic one (bench/classic_lzhuf.h) on the same bytes: Russian
// prose, and random a and b, in which every short prefix recurs all the time and a match finder
// has the most to search. Counters: the stream's size, and that size as a percentage of the text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "bench/classic_lzhuf.h"
#include "tests/support/russian_prose.h"
#include "tools/codec/lzhuf_encoder.h"

namespace vexo {
namespace {

enum class Text { Prose, RandomAb };

const std::vector<std::uint8_t>& textOf(Text text) {
  static const std::vector<std::uint8_t> prose =
      test::generateRussianProse(std::size_t{8} << 20, 7);
  static const std::vector<std::uint8_t> randomAb = [] {
    std::mt19937 random(5);
    std::vector<std::uint8_t> bytes(std::size_t{4} << 20);
    for (std::uint8_t& byte : bytes) byte = (random() & 1) != 0 ? 'a' : 'b';
    return bytes;
  }();
  return text == Text::Prose ? prose : randomAb;
}

template <class Compress>
void measure(benchmark::State& state, Text which, Compress compress) {
  const std::vector<std::uint8_t>& text = textOf(which);
  std::size_t streamSize = 0;
  for (auto _ : state) {
    const std::vector<std::uint8_t> stream = compress(std::span<const std::uint8_t>(text));
    streamSize = stream.size();
    benchmark::DoNotOptimize(stream.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["stream_bytes"] = static_cast<double>(streamSize);
  state.counters["percent_of_text"] =
      100.0 * static_cast<double>(streamSize) / static_cast<double>(text.size());
}

void BM_Encoder(benchmark::State& state, Text text) {
  measure(state, text,
          [](std::span<const std::uint8_t> bytes) { return tools::compressBytes(bytes); });
}

void BM_ClassicEncoder(benchmark::State& state, Text text) {
  measure(state, text,
          [](std::span<const std::uint8_t> bytes) { return bench::classicLzhufCompress(bytes); });
}

BENCHMARK_CAPTURE(BM_Encoder, prose, Text::Prose)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ClassicEncoder, prose, Text::Prose)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encoder, random_ab, Text::RandomAb)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ClassicEncoder, random_ab, Text::RandomAb)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexo
