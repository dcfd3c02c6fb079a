#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/book_commands.h"
#include "cli/book_options.h"
#include "cli/options.h"
#include "common/command_report.h"
#include "common/cp1251.h"
#include "tools/book_parts.h"
#include "tools/change_record.h"
#include "tools/library_books.h"
#include "tools/library_update.h"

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
  if (const int status = chooseBook(parser, report, *number, *id, wanted); status >= 0)
    return status;

  const std::filesystem::path libraryPath = (*paths)[0];
  try {
    std::error_code error;
    if (!std::filesystem::exists(libraryPath, error))
      return report.fail(libraryPath.string() + " does not exist");
    // A part stands for its whole book: the parts go together.
    std::optional<tools::ShelvedBook> shelved;
    if (std::filesystem::is_directory(libraryPath) ||
        std::filesystem::file_size(libraryPath, error) > 0) {
      shelved = tools::chosenShelvedBook(tools::LibraryBooks(libraryPath), wanted);
    }
    tools::LibraryUpdate library = tools::LibraryUpdate::of(libraryPath);
    if (!shelved || !shelved->split) {
      const std::optional<tools::BookPlace> book = library.chosen(wanted);
      if (!book) return report.fail(tools::missingBookMessage(wanted, libraryPath.string()));
      library.remove(*book);
      library.commit();
      if (!*quiet) {
        std::printf("removed \"%s\" (book %d) from %s\n", common::utf8FromCp1251(book->id).c_str(),
                    book->number, book->container.filename().string().c_str());
        if (const std::optional<tools::BookPlace> other = library.find(book->id)) {
          std::printf("another book has the same id: book %d, in %s\n", other->number,
                      other->container.filename().string().c_str());
        }
      }
      return common::kExitSuccess;
    }
    const auto first = static_cast<std::int32_t>(shelved->first + 1);
    const auto last = static_cast<std::int32_t>(shelved->first + shelved->count);
    for (std::int32_t part = last; part >= first; --part) library.remove(*library.bookNumber(part));
    library.commit();
    if (!*quiet) {
      std::printf("removed \"%s\", all its %zu parts (books %d to %d)\n",
                  common::utf8FromCp1251(shelved->split->base).c_str(), shelved->count, first,
                  last);
    }
  } catch (const tools::UnfinishedChange& error) {
    return report.fail(error.what());
  } catch (const std::exception& error) {
    return report.fail(std::string(error.what()) + "; nothing was removed");
  }
  return common::kExitSuccess;
}

}  // namespace vexo::cli
