// The text pipeline's costs on a book-sized Russian text: decoding through the host, breaking
// into lines, a jump to the last line (rewind and decode from the start), and encoding.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "sim/firmware/firmware.h"
#include "tests/support/russian_prose.h"
#include "tests/support/temp_folder.h"
#include "text/book_stream.h"
#include "text/lzhuf_decoder.h"
#include "text/page_window.h"
#include "text/text_source.h"
#include "tools/codec/lzhuf_encoder.h"

namespace vexo {
namespace {

constexpr std::size_t kBookSize = std::size_t{4} << 20;
constexpr std::int32_t kBookFileId = 0x1209;

const std::vector<std::uint8_t>& bookText() {
  static const std::vector<std::uint8_t> text = test::generateRussianProse(kBookSize, 1);
  return text;
}

// A device serving the book's stream, opened as the reading screen opens it.
class OpenBook {
 public:
  OpenBook() {
    test::writeBytes(folder_ / "book.lzh", tools::compressBytes(bookText()));
    device_.mapFile(kBookFileId, folder_ / "book.lzh");
    openStream(kBookFileId, 0);
  }
  ~OpenBook() { closeStream(); }
  OpenBook(const OpenBook&) = delete;
  OpenBook& operator=(const OpenBook&) = delete;

 private:
  test::TempFolder folder_;
  sim::Firmware device_{folder_.path()};
};

std::int32_t countLines() {
  rewindText();
  std::int32_t lines = 1;
  while (!scrollOneLine()) ++lines;
  return lines;
}

void BM_DecodeBook(benchmark::State& state) {
  OpenBook book;
  for (auto _ : state) {
    rewindText();
    std::uint32_t sum = 0;
    while (!decodeAtEnd()) sum += decodeNextByte();
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBookSize));
}
BENCHMARK(BM_DecodeBook)->Unit(benchmark::kMillisecond);

void BM_FillLines(benchmark::State& state) {
  OpenBook book;
  std::int64_t lines = 0;
  for (auto _ : state) lines += countLines();
  state.SetItemsProcessed(lines);
}
BENCHMARK(BM_FillLines)->Unit(benchmark::kMillisecond);

// What the reading screen does to show the last page: rewind, skip to the line, fill a page.
void BM_GotoLastLine(benchmark::State& state) {
  OpenBook book;
  const std::int32_t lastLine = countLines();
  for (auto _ : state) {
    rewindText();
    skipLines(lastLine - 1);
    benchmark::DoNotOptimize(advancePage());
  }
  state.counters["lines"] = lastLine;
}
BENCHMARK(BM_GotoLastLine)->Unit(benchmark::kMillisecond);

void BM_EncodeBook(benchmark::State& state) {
  const std::vector<std::uint8_t>& text = bookText();
  std::size_t compressedSize = 0;
  for (auto _ : state) {
    const std::vector<std::uint8_t> stream = tools::compressBytes(text);
    compressedSize = stream.size();
    benchmark::DoNotOptimize(stream.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["compressed_bytes"] = static_cast<double>(compressedSize);
  state.counters["ratio_percent"] =
      100.0 * static_cast<double>(compressedSize) / static_cast<double>(text.size());
}
BENCHMARK(BM_EncodeBook)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexo
