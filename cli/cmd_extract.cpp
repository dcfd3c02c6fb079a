#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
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
std::string utf8Text(const std::string& deviceText) {
  std::string text = common::utf8FromCp1251(deviceText);
  std::replace(text.begin(), text.end(), '\r', '\n');
  return text;
}

bool writeOut(const std::string& output, const std::string& bytes) {
  if (output.empty() || output == "-") {
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
           std::fflush(stdout) == 0;
  }
  tools::replaceFileAtomically(output,
                               {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return true;
}

}  // namespace

int runExtract(Arguments arguments) {
  const common::CommandReport report("vexobook extract");
  OptionParser parser(
      report, "vexobook extract DIR|CONTAINER (--number N | --id ID) [-o FILE] [--utf8]",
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
    std::string text;
    sim::HandheldBooks handheld;
    const sim::DecodedStream stream = handheld.decode(
        book->container, book->dataOffset, [&text](std::string_view piece) { text += piece; });
    if (!writeOut(*output, *utf8 ? utf8Text(text) : text))
      return report.fail("cannot write the text");
    if (!stream.complete) {
      return report.fail("the stream of book " + std::to_string(book->number) +
                         " ends before its text does; wrote the " + std::to_string(text.size()) +
                         " bytes decoded up to there");
    }
  } catch (const std::exception& error) {
    return report.fail(error.what());
  }
  return common::kExitSuccess;
}

}  // namespace vexo::cli
