/*
 * Runs the extract command: finds one book in a library, decodes its parts in order and joins them
 * in the output. Decoded pieces pass through a small buffer, which holds back the tail of the
 * current part, then through TextWriter, which strips marks and converts the encoding. One writer
 * serves all the parts, so its state carries over from part to part, and its finish must come last
 * because it commits the output.
 */
#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/book_options.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "common/command_report.h"
#include "common/cp1251.h"
#include "sim/handheld/handheld_books.h"
#include "tools/device_text/layout_marks.h"
#include "tools/files/command_output.h"
#include "tools/library/book_parts.h"
#include "tools/library/library_books.h"

namespace vexo::cli {
namespace {

// The book's text as it is decoded, piece by piece: as stored, or as desktop text (UTF-8 with LF
// line ends, and a line end at the end of a text that does not end in one); the line setter's
// marks taken out unless they are asked for, so that the text is the one the book gave.
class TextWriter {
 public:
  // Keeps only a reference to output, which must outlive the writer.
  TextWriter(tools::CommandOutput& output, bool utf8, bool marks)
      : output_(output), utf8_(utf8), marks_(marks) {}

  void write(std::string_view piece) {
    // Counted before the marks are stripped, so the total can differ from the number of bytes that
    // reach the output.
    written_ += piece.size();
    if (!marks_) {
      // The buffer is a member so that its storage is reused. The view taken of it below holds
      // only until the next clear, which is why it is written at once.
      unmarked_.clear();
      stripper_.strip(piece, unmarked_);
      piece = unmarked_;
    }
    writeText(piece);
  }
  // Call once, after the last piece: it writes what the stripper still has to give, then the
  // closing line end, then commits.
  void finish() {
    if (!marks_) {
      unmarked_.clear();
      stripper_.finish(unmarked_);
      writeText(unmarked_);
    }
    // In UTF-8 mode a text ending in "end" gets a line end added, while one whose last byte is
    // already a line end, or an empty text, gets none.
    if (utf8_ && wroteText_ && lastByte_ != '\n') output_.write(std::string_view("\n"));
    output_.commit();
  }
  std::uint64_t written() const { return written_; }  // bytes of the book's text

 private:
  void writeText(std::string_view piece) {
    if (piece.empty()) return;
    wroteText_ = true;
    // Stored text goes out byte for byte. lastByte_ is not updated here, since finish looks at it
    // only in UTF-8 mode.
    if (!utf8_) {
      output_.write(piece);
      return;
    }
    // Code page 1251 has one byte per character, so a piece can be converted alone wherever the
    // decoder happened to split the text.
    std::string text = common::utf8FromCp1251(std::string(piece));
    std::replace(text.begin(), text.end(), '\r', '\n');
    lastByte_ = text.back();
    output_.write(text);
  }

  tools::CommandOutput& output_;
  bool utf8_;
  bool marks_;
  tools::LayoutMarkStripper stripper_;
  std::string unmarked_;
  std::uint64_t written_ = 0;
  bool wroteText_ = false;
  char lastByte_ = '\n';
};

}  // namespace

int runExtract(Arguments arguments) {
  const common::CommandReport report("vexobook extract");
  OptionParser parser(
      report, "vexobook extract DIR|CONTAINER (--number N | --id ID) [-o FILE] [--utf8] [--marks]",
      "Writes the text of one book of a library folder or container, found as the\n"
      "reader's library scan finds it and decoded by its own decoder: as stored (code page\n"
      "1251, CR line ends) or, with --utf8, as UTF-8 with LF line ends, the last line ended\n"
      "too. Book numbers are those `vexobook list` shows. A text cut short by a damaged\n"
      "stream is written as far as it goes and reported. A book stored as parts is written\n"
      "whole, its parts joined, whichever part or the book's own id names it. The marks\n"
      "with which add ends the lines it sets are left out, so the text is the same as that of\n"
      "the book added with --layout device, unless --marks keeps them.");
  const std::string* number = parser.value("--number", "N", "the book's number, from 1");
  const std::string* id = parser.value("--id", "ID", "the book's id (the first book with it)");
  const std::string* output =
      parser.value("-o", "FILE", "write to FILE (- or none: standard output)");
  const bool* utf8 = parser.flag("--utf8", "write UTF-8 with LF line ends");
  const bool* marks =
      parser.flag("--marks", "keep the marks of the lines add set, and their CRs and hyphens");
  const std::vector<std::string>* paths = parser.positionals();
  if (const int status = parser.parse(arguments); status >= 0) return status;
  if (paths->size() != 1) return parser.usageError("expected one DIR or CONTAINER");
  tools::BookChoice wanted;
  if (const int status = chooseBook(parser, report, *number, *id, wanted); status >= 0)
    return status;

  try {
    const tools::LibraryBooks library{std::filesystem::path((*paths)[0])};
    const std::optional<tools::ShelvedBook> shelved = tools::chosenShelvedBook(library, wanted);
    if (!shelved) return report.fail(tools::missingBookMessage(wanted, (*paths)[0]));
    // Made only once the book is found, so a wrong number or id ends the command before any output
    // is opened.
    tools::CommandOutput destination(output->empty() ? "-" : *output, (*paths)[0]);
    TextWriter writer(destination, *utf8, *marks);
    sim::HandheldBooks handheld;
    // A split book's parts join into its whole text: each but the last without the line that
    // names the next.
    for (std::size_t k = 0; k < shelved->count; ++k) {
      const tools::LibraryBook& book = library.books()[shelved->first + k];
      // Too short for the 4-byte length that starts a stream. This return skips finish, so nothing
      // is committed, even if earlier parts were written.
      if (book.dataSize < 4) {
        return report.fail("book " + std::to_string(book.number) + " holds no text stream (" +
                           std::to_string(book.dataSize) + " data bytes)");
      }
      // For the first of three parts k is 0 and the call gets 1 and 3. The last part, or a book in
      // one piece, has an empty ending, and split is not read for it.
      const std::string ending =
          k + 1 < shelved->count
              ? tools::continuationOf(static_cast<std::int32_t>(k + 1), shelved->split->count)
              : "";
      // Holds back as many bytes as the ending has, because the end of a part is known only when
      // decoding stops. With a 10-byte ending, a first piece of 25 bytes writes 15 and keeps 10;
      // with an empty ending each piece passes straight through.
      std::string held;
      const sim::DecodedStream stream =
          handheld.decode(book.container, book.dataOffset, [&](std::string_view piece) {
            held += piece;
            if (held.size() <= ending.size()) return;
            writer.write(std::string_view(held).substr(0, held.size() - ending.size()));
            held.erase(0, held.size() - ending.size());
          });
      if (!stream.complete) {
        // The held bytes are real text when the part breaks off early, so they are written before
        // the output is committed.
        writer.write(held);
        writer.finish();
        return report.fail("the stream of book " + std::to_string(book.number) +
                           " ends before its text does; wrote the " +
                           std::to_string(writer.written()) + " bytes decoded up to there");
      }
      // A match drops the held line and the next part follows directly. Otherwise the held bytes
      // are kept as text and the joining stops here. An empty ending matches, since nothing is
      // then held.
      if (held != ending) {
        writer.write(held);
        writer.finish();
        return report.fail("book " + std::to_string(book.number) +
                           " does not end with the line naming the next part; wrote the text up "
                           "to its end");
      }
    }
    writer.finish();
  } catch (const std::exception& error) {
    return report.fail(error.what());
  }
  return common::kExitSuccess;
}

}  // namespace vexo::cli
