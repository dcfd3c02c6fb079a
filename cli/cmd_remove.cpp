/*
 * Takes one book, or all the parts of a split book, out of a library and says what was removed.
 * The choice made on the command line is resolved against the list that the library update has
 * read, the removal is recorded in that update, and commit() carries it out. The messages are made
 * up only after the commit, so they speak of a change that has been made. Failures are split in
 * two, because only one kind may claim that the library is unchanged.
 */
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/book_options.h"
#include "cli/commands.h"
#include "cli/committed_change.h"
#include "cli/options.h"
#include "common/command_report.h"
#include "common/cp1251.h"
#include "tools/library/book_parts.h"
#include "tools/library/change_record.h"
#include "tools/library/library_books.h"
#include "tools/library/library_update.h"

namespace vexo::cli {

int runRemove(Arguments arguments) {
  const common::CommandReport report("vexobook remove");
  OptionParser parser(
      report, "vexobook remove DIR|CONTAINER (--id ID | --number N) [-q]",
      "Removes one book from a library folder or a container file: the first book\n"
      "with the id, or the book with the number `vexobook list` shows. The container\n"
      "that held it is replaced in one step (and removed when no book is left in a\n"
      "library folder), so a failed run leaves the library as it was. A book stored as\n"
      "parts is removed with all of them, named by any part or by the book's own id.");
  const std::string* id = parser.value("--id", "ID", "the id of the book to remove");
  const std::string* number =
      parser.value("--number", "N", "the number of the book to remove, from 1");
  const bool* quiet = parser.flag("-q", "print nothing but errors");
  const std::vector<std::string>* paths = parser.positionals();
  if (const int status = parser.parse(arguments); status >= 0) return status;
  if (paths->size() != 1) return parser.usageError("expected one DIR or CONTAINER");
  tools::BookChoice wanted;
  // Fills wanted from --number or --id; as with parse(), a status of 0 or more ends the command.
  if (const int status = chooseBook(parser, report, *number, *id, wanted); status >= 0)
    return status;

  const std::filesystem::path libraryPath = (*paths)[0];
  try {
    std::error_code error;
    // The overload with an error code does not throw, so a path that cannot be looked up is
    // reported as missing too.
    if (!std::filesystem::exists(libraryPath, error))
      return report.fail(libraryPath.string() + " does not exist");
    // The book is found in what the update reads under its lock: a part stands for its whole
    // book, and the parts go together.
    tools::LibraryUpdate library = tools::LibraryUpdate::of(libraryPath);
    const std::optional<tools::ShelvedBook> shelved = library.chosenShelved(wanted);
    if (!shelved) return report.fail(tools::missingBookMessage(wanted, libraryPath.string()));
    library.remove(*shelved);
    library.commit();
    // Read after the commit, with an index found before it: this relies on stored() still listing
    // the books as they were before the removal.
    const tools::LibraryBook& book = library.stored().books()[shelved->first];
    // Parts have consecutive numbers, so the last is the first plus the count less one: 3 parts
    // from book 4 on are reported as books 4 to 6.
    const std::string removed =
        shelved->split
            ? "removed \"" + common::utf8FromCp1251(shelved->split->base) + "\", all its " +
                  std::to_string(shelved->count) + " parts (books " + std::to_string(book.number) +
                  " to " + std::to_string(book.number + static_cast<int>(shelved->count) - 1) + ")"
            : "removed \"" + common::utf8FromCp1251(book.id) + "\" (book " +
                  std::to_string(book.number) + ") from " + book.container.filename().string();
    noteCommittedChange(removed);
    if (!*quiet) {
      std::printf("%s\n", removed.c_str());
      // An id need not be unique. The search comes after the removal, so what it finds is another
      // book with that id; for a split book the note is left out.
      if (const std::optional<tools::BookPlace> other = library.find(book.id);
          other && !shelved->split) {
        std::printf("another book has the same id: book %d, in %s\n", other->number,
                    other->container.filename().string().c_str());
      }
    }
  } catch (const tools::UnfinishedChange& error) {
    // Caught ahead of the general handler, which adds "nothing was removed"; this error is
    // reported without that claim.
    return report.fail(error.what());
  } catch (const std::exception& error) {
    return report.fail(std::string(error.what()) + "; nothing was removed");
  }
  return common::kExitSuccess;
}

}  // namespace vexo::cli
