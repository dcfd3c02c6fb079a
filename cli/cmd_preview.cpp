/*
 * Turns a book number and a page number into a PNG of the simulated handheld's screen. The
 * arguments are checked before the library is read; then the book is looked up and its page count
 * compared with the page asked for, and the output is opened just before the page is drawn.
 * Mistakes in the arguments end as usage errors, while a missing book, a page past the end or an
 * exception ends as a plain failure.
 */
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/png_output.h"
#include "common/command_report.h"
#include "sim/handheld/handheld_books.h"
#include "tools/files/command_output.h"
#include "tools/library/book_choice.h"
#include "tools/library/library_books.h"

namespace vexo::cli {

int runPreview(Arguments arguments) {
  const common::CommandReport report("vexobook preview");
  OptionParser parser(
      report,
      "vexobook preview DIR|CONTAINER --number N [--page P] --png FILE.png [--scale S] [-q]",
      "Writes a page of a book as the handheld shows it, to a PNG file: the reader runs\n"
      "in the simulated handheld from a fresh start (its saved state kept apart, so the\n"
      "library's own is untouched), selects book N, opens it and pages down P - 1 times.");
  // The parser hands out these pointers before it has read anything, so they are looked at only
  // after parse(); an empty string then counts as an option not given.
  const std::string* number =
      parser.value("--number", "N", "the book's number, as vexobook list shows it");
  const std::string* page = parser.value("--page", "P", "the page, from 1 (default 1)");
  const std::string* png =
      parser.value("--png", "FILE.png", "the PNG file to write (- for standard output)");
  const std::string* scaleText =
      parser.value("--scale", "S", "pixels per device pixel, 1 to 8 (default 1)");
  const bool* quiet = parser.flag("-q", "print nothing but errors");
  const std::vector<std::string>* paths = parser.positionals();
  // A status of 0 or more is an exit status and ends the command here; a negative one means carry
  // on.
  if (const int status = parser.parse(arguments); status >= 0) return status;
  if (paths->size() != 1) return parser.usageError("expected one DIR or CONTAINER");
  if (number->empty()) return parser.usageError("--number is required");
  if (png->empty()) return parser.usageError("--png is required");
  if (const std::optional<std::string> refusal = pngRefusedFor(*png)) return report.fail(*refusal);
  const std::optional<std::int32_t> bookNumber = tools::positiveNumberOf(*number);
  if (!bookNumber)
    return parser.usageError("--number takes a book number from 1, not '" + *number + "'");
  const std::optional<std::int32_t> pageNumber =
      page->empty() ? std::optional<std::int32_t>(1) : tools::positiveNumberOf(*page);
  if (!pageNumber)
    return parser.usageError("--page takes a page number from 1, not '" + *page + "'");
  const std::optional<std::int32_t> scale =
      scaleText->empty() ? std::optional<std::int32_t>(1) : tools::positiveNumberOf(*scaleText);
  // !scale is tested first, so *scale is read only when the text gave a number: 8 passes, 9 is
  // refused.
  if (!scale || *scale > 8) {
    return parser.usageError("--scale takes a whole number from 1 to 8, not '" + *scaleText + "'");
  }

  try {
    const tools::LibraryBooks library{std::filesystem::path((*paths)[0])};
    const std::optional<tools::LibraryBook> book = library.byNumber(*bookNumber);
    if (!book) return report.fail("there is no book " + *number + " in " + (*paths)[0]);
    sim::HandheldBooks handheld(library.containerFiles());
    const sim::PageCount pages = handheld.pageCount(book->container, book->dataOffset);
    // The last page itself is allowed: with 12 pages, --page 12 goes on and --page 13 stops here,
    // before the output is opened.
    if (*pageNumber > pages.pages) {
      return report.fail("book " + *number + " has " + std::to_string(pages.pages) + " page" +
                         (pages.pages == 1 ? "" : "s") + "; --page " + std::to_string(*pageNumber) +
                         " is past its end");
    }
    tools::CommandOutput output(*png, (*paths)[0]);
    writePngOutput(output, sim::imageOf(handheld.showPage(*bookNumber, *pageNumber), *scale));
    // With - the image itself goes to standard output, where this line would end up among its
    // bytes.
    if (!*quiet && *png != "-") {
      std::printf("wrote page %d of %d of book %d to %s\n", *pageNumber, pages.pages, *bookNumber,
                  png->c_str());
    }
  } catch (const std::exception& error) {
    return report.fail(error.what());
  }
  return common::kExitSuccess;
}

}  // namespace vexo::cli
