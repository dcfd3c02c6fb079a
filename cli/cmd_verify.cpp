/*
 * Checks a library by decoding its books and collects a line of text for each fault found. Three
 * passes fill one list: the data of each book, then the parts of split books that lack their
 * companions, then the bytes of the containers that belong to no book. Nothing from the list is
 * printed until the passes are over and the progress display is cleared. The exit status depends
 * only on whether the list is empty. Damage does not stop the run, but an exception does, and the
 * faults gathered so far are then not printed.
 */
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "common/command_report.h"
#include "common/cp1251.h"
#include "sim/handheld/handheld_books.h"
#include "tools/library/book_parts.h"
#include "tools/library/library_books.h"

namespace vexo::cli {
namespace {

// The containers' own damage: files that are no containers, bytes the scan cannot read.
std::vector<std::string> containerProblems(const tools::LibraryBooks& library) {
  // The states are tried in turn, so a container adds at most one line; one whose records reach
  // the end of the file adds none.
  std::vector<std::string> problems;
  for (const tools::LibraryContainer& container : library.containers()) {
    const std::string name = container.file.path.filename().string();
    const tools::ContainerIndex& index = container.index;
    if (index.state == tools::ContainerState::NotAFile) {
      problems.push_back(name + ": " + index.notAFile +
                         ", not a container file; it is skipped (remove or rename it)");
    } else if (index.state == tools::ContainerState::NotAContainer) {
      // A wrong beginning is reported as damage even though the reader merely passes over the
      // file, so a foreign file in the library makes the command fail.
      problems.push_back(
          name + ": not a book container (it does not begin with \"VBD1\"); the reader skips it");
    } else if (index.state == tools::ContainerState::Container && !index.lastDataCutOff &&
               index.recordsEnd < index.fileSize) {
      // With a file of 1000 bytes whose records end at 900 after 3 books, this reports the 100
      // bytes after book 3; with no record at all it says "the magic" instead. A container whose
      // last data is cut off is left out, as that fault is reported for the book itself.
      problems.push_back(
          name + ": the " + std::to_string(index.fileSize - index.recordsEnd) + " bytes after " +
          (index.records.empty() ? std::string("the magic")
                                 : "book " + std::to_string(index.records.size())) +
          " are no book record the reader can read; any books in them are lost to it");
    }
  }
  return problems;
}

// What is wrong with a book's data, if anything: cut off, no stream, or a stream that runs out.
std::optional<std::string> bookProblem(const tools::LibraryBook& book,
                                       sim::HandheldBooks& handheld) {
  // The cheap checks come first, so a book that is cut short or has under 4 bytes of data is never
  // given to the decoder.
  if (book.dataCutOff) return "its data is cut off by the end of the file";
  if (book.dataSize < 4) {
    return "it holds no text stream (" + std::to_string(book.dataSize) + " data bytes)";
  }
  // The decoded text is thrown away piece by piece; only whether the stream was complete and how
  // far it got are of use here.
  const sim::DecodedStream stream =
      handheld.decode(book.container, book.dataOffset, [](std::string_view) {});
  if (stream.complete) return std::nullopt;
  // Gives the bytes decoded and the size the book announces, such as 5000 of 12000; a book that
  // announces no size is shown with 0.
  return "its stream runs out of input after " + std::to_string(stream.decoded) + " of " +
         std::to_string(tools::announcedTextSize(book).value_or(0)) + " bytes of text";
}

}  // namespace

int runVerify(Arguments arguments) {
  const common::CommandReport report("vexobook verify");
  OptionParser parser(
      report, "vexobook verify DIR|CONTAINER [-q]",
      "Decodes every book of a library folder or a container file with the reader's own\n"
      "decoder, and reports the damaged ones by container and number: data cut\n"
      "off by the end of its file, a stream that runs out before its text is complete,\n"
      "and bytes of a container that the reader cannot read as books, and parts of a split\n"
      "book whose other parts are missing or out of order. The exit status is\n"
      "0 when all is well and 1 when anything is damaged.");
  const bool* quiet = parser.flag("-q", "no progress, only the damage found");
  const std::vector<std::string>* paths = parser.positionals();
  if (const int status = parser.parse(arguments); status >= 0) return status;
  if (paths->size() != 1) return parser.usageError("expected one DIR or CONTAINER");

  std::vector<std::string> problems;
  std::size_t books = 0;
  try {
    const tools::LibraryBooks library{std::filesystem::path((*paths)[0])};
    // Built without a list of containers, since decode() is told the container and the offset for
    // each book. The one object serves all the books.
    sim::HandheldBooks handheld;
    Progress progress(report.command(), *quiet);
    for (const tools::LibraryBook& book : library.books()) {
      progress.update("book " + std::to_string(book.number), "verifying", 0, 0);
      if (const std::optional<std::string> problem = bookProblem(book, handheld)) {
        // Names the book twice over, by its place in its container and by its number in the whole
        // library, which differ once there are several containers.
        problems.push_back(book.container.filename().string() + " book " +
                           std::to_string(book.numberInContainer) + " (number " +
                           std::to_string(book.number) + ", id '" +
                           common::utf8FromCp1251(book.id) + "'): " + *problem);
      }
    }
    // Counts the parts of a split book one by one, as the first pass does.
    books = library.books().size();
    for (const tools::ShelvedBook& shelved : tools::shelvedBooks(library.books())) {
      // Only parts without their companions are reported; a part whose data is damaged as well
      // then has two lines in the list.
      if (!shelved.strayPart) continue;
      const tools::LibraryBook& book = library.books()[shelved.first];
      const std::optional<tools::PartMark> mark = tools::partMarkOf(book.id, book.lines);
      problems.push_back(
          book.container.filename().string() + " book " + std::to_string(book.numberInContainer) +
          " (number " + std::to_string(book.number) + ", id '" + common::utf8FromCp1251(book.id) +
          "'): part " + std::to_string(mark->number) + " of " + std::to_string(mark->count) +
          " of '" + common::utf8FromCp1251(mark->base) +
          "', but its other parts are missing or out of order");
    }
    // Clears the progress display before the results are printed.
    progress.clear();
    const std::vector<std::string> damage = containerProblems(library);
    problems.insert(problems.end(), damage.begin(), damage.end());
  } catch (const std::exception& error) {
    return report.fail(error.what());
  }
  for (const std::string& problem : problems) std::printf("%s\n", problem.c_str());
  // The temporary strings live until the call is over, so the pointers from c_str() hold for the
  // printing. The books and the problems are counted separately: "1 book checked, 2 problems
  // found" is possible.
  std::printf("%zu book%s checked, %s\n", books, books == 1 ? "" : "s",
              problems.empty() ? "no damage found"
                               : (std::to_string(problems.size()) +
                                  (problems.size() == 1 ? " problem" : " problems") + " found")
                                     .c_str());
  return problems.empty() ? common::kExitSuccess : common::kExitBadInput;
}

}  // namespace vexo::cli
