/*
 * Converts a plain text to device text in passes, opening the source anew for each. The first pass
 * feeds the encoding detector and keeps the file's start, the second samples the line layout
 * unless reflow is off, and the third sends characters through decoder, splitter and shaper to the
 * writer. The order matters: the survey needs the encoding, and the shaper needs the layout. Files
 * and memory share this path and differ only in the source they open.
 */
#include "tools/readers/plain_text/plain_text_import.h"

#include <algorithm>
#include <memory>
#include <string>

#include "tools/encodings/text_decoder.h"
#include "tools/files/import_error.h"
#include "tools/readers/plain_text/foreign_markup.h"

namespace vexo::tools {
namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;
// The line layout is judged from the text's beginning.
constexpr std::uint64_t kSurveyBytes = std::uint64_t{4} << 20;
// Bounds the memory a file without line ends can take in the survey. It lies far above the widest
// wrap that is recognised.
constexpr std::size_t kSurveyLineLimit = 4096;
// What a file is told to be by, when it is plainly no text.
constexpr std::size_t kStartSize = 1024;

// A byte order mark decides between the two UTF-16 orders, whichever was asked for.
TextEncoding withByteOrderMark(TextEncoding encoding, const DetectedEncoding& detected) {
  // Asked for UTF-16LE, a file whose mark says UTF-16BE is read as UTF-16BE. A request for a code
  // page stands, whatever the mark.
  return isUtf16(encoding) && isUtf16(detected.encoding) && detected.byteOrderMark
             ? detected.encoding
             : encoding;
}

// Samples the start of the text. The survey wants whole lines, so pieces are gathered in `line`
// until the splitter reports its end, even across two buffers.
LineLayout surveyLayout(ByteSource& source, TextEncoding encoding) {
  TextDecoder decoder(encoding);
  LineLayoutSurvey survey;
  std::u32string line;
  LineSplitter splitter(
      [&line](std::u32string_view piece) {
        if (line.size() < kSurveyLineLimit)
          line.append(piece.substr(0, kSurveyLineLimit - line.size()));
      },
      [&]() {
        survey.line(line);
        line.clear();
      });
  std::vector<std::uint8_t> buffer(kChunk);
  std::u32string characters;
  std::uint64_t read = 0;
  // The limit is checked before a read, not within it: with full buffers of 1 MiB the loop makes
  // four reads.
  while (read < kSurveyBytes) {
    const std::size_t got = source.read(buffer);
    if (got == 0) break;
    read += got;
    characters.clear();
    decoder.decode(std::span<const std::uint8_t>(buffer).first(got), characters);
    splitter.feed(characters);
  }
  // Counts a last line that has no line end, including one cut off where the sample stops.
  splitter.finish();
  return survey.result();
}

// `open` must give a source that starts at the first byte on every call. Both refusals below are
// thrown before anything reaches the writer.
PlainTextImport importFrom(const SourceOpener& open, std::uint64_t size, const std::string& name,
                           const ReaderOptions& options, DeviceTextWriter& writer,
                           const ProgressCallback& progress) {
  const auto report = [&](std::string_view what, std::uint64_t done) {
    if (progress) progress(what, done, size);
  };
  EncodingDetector detector;
  std::string start;
  {
    const std::unique_ptr<ByteSource> source = open();
    std::uint64_t done = 0;
    readAll(*source, kChunk, [&](std::span<const std::uint8_t> bytes) {
      // Fills `start` to 1024 bytes across reads: with 1000 held, the next read adds at most 24.
      // Once it is full, the span is empty.
      const std::span<const std::uint8_t> first =
          bytes.first(std::min(bytes.size(), kStartSize - start.size()));
      start.append(first.begin(), first.end());
      detector.feed(bytes);
      done += bytes.size();
      report("checking", done);
    });
  }
  const DetectedEncoding detected = detector.result();
  PlainTextImport result{};
  // A given encoding skips the binary check, which is how UTF-16 without a mark, full of NUL
  // bytes, can still be read.
  if (options.encoding) {
    result.encoding = withByteOrderMark(*options.encoding, detected);
  } else {
    if (detected.binary) {
      throw ImportError(
          name +
          " holds NUL bytes, so it is no text file; if it is UTF-16 without a byte order mark, "
          "give --encoding utf-16le or --encoding utf-16be");
    }
    result.encoding = detected.encoding;
    result.guessedOver = detected.guessedOver;
  }
  // In UTF-16 a zero byte accompanies each ASCII character, so the byte patterns could not match.
  if (!isUtf16(result.encoding)) {
    if (const std::optional<ForeignMarkup> markup = foreignMarkupOf(start))
      throw ImportError(name + " is " + markup->what + ", not a text to read; " + markup->next);
  }

  if (options.reflow != ReflowMode::Off) {
    const std::unique_ptr<ByteSource> source = open();
    result.layout = surveyLayout(*source, result.encoding);
  }
  result.reflowed = options.reflow == ReflowMode::On ||
                    (options.reflow == ReflowMode::Auto && result.layout.hardWrapped);

  LineShaper shaper(writer, result.reflowed, result.layout);
  LineSplitter splitter([&shaper](std::u32string_view piece) { shaper.piece(piece); },
                        [&shaper]() { shaper.lineEnd(); });
  TextDecoder decoder(result.encoding);
  std::u32string characters;
  const std::unique_ptr<ByteSource> source = open();
  std::uint64_t done = 0;
  readAll(*source, kChunk, [&](std::span<const std::uint8_t> bytes) {
    characters.clear();
    decoder.decode(bytes, characters);
    splitter.feed(characters);
    done += bytes.size();
    report("converting", done);
  });
  characters.clear();
  // The stages are finished in the order data flows. The decoder may still release characters, the
  // splitter then ends the last line, the shaper hands on the paragraph held by the heading
  // marker, and the writer comes last.
  decoder.finish(characters);
  splitter.feed(characters);
  splitter.finish();
  shaper.finish();
  writer.finish();
  return result;
}

}  // namespace

BookReading readPlainText(const BookFile& book, const ReaderOptions& options,
                          DeviceTextWriter& writer, const ProgressCallback& progress) {
  const std::filesystem::path& path = book.path;
  const PlainTextImport text =
      importFrom([&path]() { return std::make_unique<FileSource>(path); }, FileSource(path).size(),
                 path.string(), options, writer, progress);
  BookReading reading;
  reading.description = book.named;
  // Read after the import, because chapters are marked while paragraphs are being written.
  reading.chapterStarts = writer.chapterStarts();
  reading.how = std::string(encodingName(text.encoding)) + " text";
  if (text.guessedOver) reading.how += guessNote(*text.guessedOver);
  if (text.reflowed) reading.how += ", hard-wrapped lines joined into paragraphs";
  return reading;
}

PlainTextImport importPlainText(std::span<const std::uint8_t> bytes, const ReaderOptions& options,
                                DeviceTextWriter& writer) {
  return importFrom([bytes]() { return std::make_unique<MemorySource>(bytes); }, bytes.size(),
                    "the text", options, writer, nullptr);
}

}  // namespace vexo::tools
