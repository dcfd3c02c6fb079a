#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/book_commands.h"
#include "cli/book_number.h"
#include "cli/library_access.h"
#include "cli/options.h"
#include "common/code_pages.h"
#include "tools/atomic_file.h"

namespace vexo::cli {
namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "vexobook extract: %s\n", message.c_str());
  return 1;
}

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
  OptionParser parser(
      "vexobook extract DIR|CONTAINER (--number N | --id ID) [-o FILE] [--utf8]",
      "Writes the text of one book of a library folder or container, found by the\n"
      "reader's own library scan and decoded by its own decoder: as stored (code page\n"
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
  BookChoice wanted;
  if (const int status = chooseBook(parser, "extract", *number, *id, wanted); status >= 0)
    return status;

  try {
    LibraryAccess library{std::filesystem::path((*paths)[0])};
    const std::optional<LibraryBook> book =
        wanted.number ? library.bookByNumber(*wanted.number) : library.bookById(wanted.id);
    if (!book) {
      return fail(wanted.number ? "there is no book " + *number + " in " + (*paths)[0]
                                : "no book has the id '" + *id + "' in " + (*paths)[0]);
    }
    if (book->dataSize < 4) {
      return fail("book " + std::to_string(book->number) + " holds no text stream (" +
                  std::to_string(book->dataSize) + " data bytes)");
    }
    const BookText text = library.text(*book);
    if (!writeOut(*output, *utf8 ? utf8Text(text.bytes) : text.bytes))
      return fail("cannot write the text");
    if (!text.complete) {
      return fail("the stream of book " + std::to_string(book->number) +
                  " ends before its text does; wrote the " + std::to_string(text.bytes.size()) +
                  " bytes decoded up to there");
    }
  } catch (const std::exception& error) {
    return fail(error.what());
  }
  return 0;
}

}  // namespace vexo::cli
