/*
 * Checks that exactly one of the two options has a value, then turns it into a number or a code
 * page 1251 id; a bad number counts as wrong usage, a bad id as a failed command.
 */
#include "cli/book_number.h"

#include <cstdio>

#include "common/code_pages.h"
#include "storage/book_container.h"

namespace vexo::cli {

int chooseBook(const OptionParser& parser, std::string_view command, const std::string& number,
               const std::string& id, BookChoice& choice) {
  if (number.empty() == id.empty()) return parser.usageError("give either --number or --id");
  if (!number.empty()) {
    choice.number = positiveNumberOf(number);
    if (!choice.number)
      return parser.usageError("--number takes a book number from 1, not '" + number + "'");
    return -1;
  }
  const auto fail = [&](const std::string& message) {
    std::fprintf(stderr, "vexobook %.*s: %s\n", static_cast<int>(command.size()), command.data(),
                 message.c_str());
    return 1;
  };
  const std::optional<std::string> bytes = common::encodeCp1251(id);
  if (!bytes) return fail("id must be valid UTF-8 of characters in code page 1251");
  // The length is measured after encoding, so a Cyrillic letter counts as one byte here, though it
  // took two in UTF-8.
  if (bytes->size() >= static_cast<std::size_t>(kBookIdSize)) {
    return fail("id is " + std::to_string(bytes->size()) +
                " bytes long in code page 1251; ids have at most " +
                std::to_string(kBookIdSize - 1));
  }
  choice.id = *bytes;
  return -1;
}

}  // namespace vexo::cli
