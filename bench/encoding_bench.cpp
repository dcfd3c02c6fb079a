// Telling the encoding of a 3 MiB book and decoding it, in each code page the book tool reads:
// what `add` spends before the text reaches the device text writer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "tests/support/russian_prose.h"
#include "tests/support/text_encodings.h"
#include "tools/encodings/encoding_detection.h"
#include "tools/encodings/text_decoder.h"

namespace vexo {
namespace {

// Runs generated Russian prose through the encoding detector and the text decoder in pieces, with
// a fresh detector or decoder for each iteration so that no state carries over. In the code page
// benchmarks the argument is an index into kPages, which picks the book, its encoding and the
// label alike. The UTF-8 benchmark makes its own book from the same prose.
constexpr std::size_t kBookBytes = std::size_t{3} << 20;
constexpr std::size_t kPiece = std::size_t{1} << 20;  // as add reads a file

// Both fields of a row must name the same code page: iconvName encodes the book, encoding is what
// the detector must answer and what the decoder is given.
const struct {
  const char* iconvName;
  tools::TextEncoding encoding;
} kPages[] = {
    {"CP1251", tools::TextEncoding::Cp1251},
    {"KOI8-R", tools::TextEncoding::Koi8r},
    {"CP866", tools::TextEncoding::Cp866},
    {"ISO-8859-5", tools::TextEncoding::Iso8859_5},
    {"MAC-CYRILLIC", tools::TextEncoding::MacCyrillic},
    {"CP855", tools::TextEncoding::Cp855},
};

const std::vector<std::uint8_t>& bookIn(std::size_t page) {
  static std::vector<std::vector<std::uint8_t>> books;
  if (books.empty()) {
    const std::vector<std::uint8_t> prose = test::generateRussianProse(kBookBytes, 5);
    const std::u32string characters =
        test::unicodeOfCp1251Text(std::string(prose.begin(), prose.end()));
    for (const auto& p : kPages)
      books.push_back(test::bytesOf(test::encodedIn(p.iconvName, characters)));
  }
  return books[page];
}

void BM_DetectEncoding(benchmark::State& state) {
  const std::size_t page = static_cast<std::size_t>(state.range(0));
  // Fetched before the loop, so that making the books is not timed.
  const std::span<const std::uint8_t> book = bookIn(page);
  for (auto _ : state) {
    tools::EncodingDetector detector;
    for (std::size_t at = 0; at < book.size(); at += kPiece)
      detector.feed(book.subspan(at, std::min(kPiece, book.size() - at)));
    const tools::DetectedEncoding detected = detector.result();
    if (detected.encoding != kPages[page].encoding) state.SkipWithError("detected another");
    benchmark::DoNotOptimize(detected);
  }
  state.SetLabel(kPages[page].iconvName);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(book.size()));
}
// DenseRange includes both ends, hence the - 1: six pages give the arguments 0 to 5.
BENCHMARK(BM_DetectEncoding)->DenseRange(0, std::size(kPages) - 1)->Unit(benchmark::kMillisecond);

// A UTF-8 book well-formed, and with a stray byte first: then it is counted whole by shape.
void BM_DetectUtf8(benchmark::State& state) {
  static const std::vector<std::uint8_t> wellFormed = [] {
    const std::vector<std::uint8_t> prose = test::generateRussianProse(kBookBytes, 5);
    return test::bytesOf(
        test::utf8Of(test::unicodeOfCp1251Text(std::string(prose.begin(), prose.end()))));
  }();
  std::vector<std::uint8_t> book = wellFormed;
  if (state.range(0) == 1) book.insert(book.begin(), 0xFF);
  for (auto _ : state) {
    tools::EncodingDetector detector;
    for (std::size_t at = 0; at < book.size(); at += kPiece)
      detector.feed(std::span(book).subspan(at, std::min(kPiece, book.size() - at)));
    const tools::DetectedEncoding detected = detector.result();
    if (detected.encoding != tools::TextEncoding::Utf8) state.SkipWithError("detected another");
    benchmark::DoNotOptimize(detected);
  }
  state.SetLabel(state.range(0) == 1 ? "a stray byte first" : "well-formed");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(book.size()));
}
BENCHMARK(BM_DetectUtf8)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_DecodeCodePage(benchmark::State& state) {
  const std::size_t page = static_cast<std::size_t>(state.range(0));
  const std::span<const std::uint8_t> book = bookIn(page);
  std::u32string characters;
  for (auto _ : state) {
    tools::TextDecoder decoder(kPages[page].encoding);
    for (std::size_t at = 0; at < book.size(); at += kPiece) {
      // Emptied for each piece, the string holds no whole book and can reuse its allocation.
      characters.clear();
      decoder.decode(book.subspan(at, std::min(kPiece, book.size() - at)), characters);
    }
    benchmark::DoNotOptimize(characters.data());
  }
  state.SetLabel(kPages[page].iconvName);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(book.size()));
}
BENCHMARK(BM_DecodeCodePage)->DenseRange(0, std::size(kPages) - 1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexo
