#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/book_commands.h"
#include "cli/book_options.h"
#include "cli/options.h"
#include "common/code_pages.h"
#include "common/command_report.h"
#include "sim/handheld_books.h"
#include "tools/atomic_file.h"
#include "tools/library_books.h"

namespace vexo::cli {
namespace {

// Desktop text: UTF-8 with LF line ends.
std::string utf8Text(std::string_view deviceText) {
  std::string text = common::utf8FromCp1251(deviceText);
  std::replace(text.begin(), text.end(), '\r', '\n');
  return text;
}

// Where the text goes as it is decoded, so that no book is ever held whole: standard output, or
// FILE, staged beside it and renamed over it once all is written.
class TextOutput {
 public:
  explicit TextOutput(const std::string& path) {
    if (!path.empty() && path != "-") file_.emplace(path);
  }
  void write(std::string_view text) {
    if (file_) {
      file_->write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    } else if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
      failed_ = true;
    }
  }
  // False when standard output could not take it all.
  bool finish() {
    if (file_) file_->commit();
    return file_ || (!failed_ && std::fflush(stdout) == 0);
  }

 private:
  std::optional<tools::StagedFile> file_;
  bool failed_ = false;
};

}  // namespace

int runExtract(Arguments arguments) {
  OptionParser parser(
      "vexobook extract DIR|CONTAINER (--number N | --id ID) [-o FILE] [--utf8]",
      "Writes the text of one book of a library folder or container, found as the\n"
      "reader's library scan finds it and decoded by its own decoder: as stored (code page\n"
      "1251, CR line ends) or, with --utf8, as UTF-8 with LF line ends. Book numbers\n"
      "are those `vexobook list` shows. A text cut short by a damaged stream is\n"
      "written as far as it goes and reported.");
  const std::string* number = parser.value("--number", "N", "the book's number, from 1");
  const std::string* id = parser.value("--id", "ID", "the book's id (the first book with it)");
  const std::string* output =
      parser.value("-o", "FILE", "write to FILE instead of standard output");
  const bool* utf8 = parser.flag("--utf8", "write UTF-8 with LF line ends");
  const std::vector<std::string>* paths = parser.positionals();
  if (const int status = parser.parse(arguments); status >= 0) return status;
  if (paths->size() != 1) return parser.usageError("expected one DIR or CONTAINER");
  const common::CommandReport report("vexobook extract");
  tools::BookChoice wanted;
  if (const int status = chooseBook(parser, report, *number, *id, wanted); status >= 0)
    return status;

  try {
    const tools::LibraryBooks library{std::filesystem::path((*paths)[0])};
    const std::optional<tools::LibraryBook> book = library.chosen(wanted);
    if (!book) return report.fail(tools::missingBookMessage(wanted, (*paths)[0]));
    if (book->dataSize < 4) {
      return report.fail("book " + std::to_string(book->number) + " holds no text stream (" +
                         std::to_string(book->dataSize) + " data bytes)");
    }
    TextOutput text(*output);
    sim::HandheldBooks handheld;
    const sim::DecodedStream stream = handheld.decode(
        book->container, book->dataOffset,
        [&](std::string_view piece) { text.write(*utf8 ? utf8Text(piece) : piece); });
    if (!text.finish()) return report.fail("cannot write the text");
    if (!stream.complete) {
      return report.fail("the stream of book " + std::to_string(book->number) +
                         " ends before its text does; wrote the " + std::to_string(stream.decoded) +
                         " bytes decoded up to there");
    }
  } catch (const std::exception& error) {
    return report.fail(error.what());
  }
  return common::kExitSuccess;
}

}  // namespace vexo::cli
