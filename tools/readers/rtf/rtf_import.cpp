/*
 * Turns an RTF source into device text in one reading for the text and, when that one met
 * footnotes, a second from a newly opened source for the notes. Both write through the same blocks
 * and writer, which puts the notes after the text, and the writer is finished once, after both.
 */
#include "tools/readers/rtf/rtf_import.h"

#include "tools/device_text/block_walk.h"
#include "tools/files/import_error.h"
#include "tools/readers/rtf/rtf_blocks.h"
#include "tools/readers/rtf/rtf_pass.h"

namespace vexo::tools {

RtfImport importRtf(const SourceOpener& open, std::uint64_t size,
                    const std::optional<TextEncoding>& forced, const std::string& name,
                    DeviceTextWriter& writer, const ProgressCallback& progress) {
  RtfImport result;
  BlockWalk walk(writer);
  RtfBlocks blocks(walk);
  // Filled by the first reading and used by the second, which matches notes to markers by their
  // order.
  RtfNotes notes;
  std::string_view stage = "converting";
  std::uint64_t done = 0;
  // Holds stage and done by reference, so resetting them before the second reading starts its
  // progress from 0 under its own name.
  const std::function<void(std::size_t)> consumed = [&](std::size_t bytes) {
    done += bytes;
    if (progress) progress(stage, done, size);
  };
  RtfPassSettings settings{RtfPassKind::Text, forced, name};
  {
    const std::unique_ptr<ByteSource> source = open();
    result.cutShort = !readRtfPass(*source, consumed, settings, blocks, notes, &result.description);
  }
  blocks.finish();
  if (notes.count > 0) {
    stage = "collecting notes";
    done = 0;
    settings.kind = RtfPassKind::Notes;
    const std::unique_ptr<ByteSource> source = open();
    // The result is not needed: the first reading has already told whether the document is cut
    // short.
    readRtfPass(*source, consumed, settings, blocks, notes, nullptr);
    blocks.finish();
  }
  writer.finish();
  result.notes = walk.notes();
  if (walk.textWritten() == 0) {
    throw ImportError(result.cutShort
                          ? name +
                                " ends before any text: the RTF document is cut short or "
                                "damaged; save it again from its word processor"
                          : name +
                                " is an RTF document without text (nothing but pictures, "
                                "fields or formatting); there is nothing to read");
  }
  return result;
}

BookReading readRtf(const BookFile& book, const ReaderOptions& options, DeviceTextWriter& writer,
                    const ProgressCallback& progress) {
  const std::filesystem::path& path = book.path;
  const RtfImport rtf =
      importRtf([&path]() { return std::make_unique<FileSource>(path); }, FileSource(path).size(),
                options.encoding, path.string(), writer, progress);
  BookReading reading{rtf.description, rtf.notes, writer.chapterStarts(),
                      rtf.cutShort ? "RTF, cut short: read to where it ends" : "RTF"};
  if (reading.description.authors.empty()) reading.description.authors = book.named.authors;
  return reading;
}

Recognition recogniseRtf(std::string_view start) {
  // The set is matched byte by byte, so the three bytes of a UTF-8 byte order mark are passed over
  // singly, along with white space.
  const std::size_t first = start.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  return first != std::string_view::npos && start.substr(first).starts_with("{\\rtf")
             ? Recognition::Certain
             : Recognition::No;
}

}  // namespace vexo::tools
