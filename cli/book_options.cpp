/*
 * Resolves the two option values into a book choice: the number is parsed here and its errors are
 * usage errors, while an id goes through storedIdOf, whose invalid_argument becomes a printed
 * failure.
 */
#include "cli/book_options.h"

#include <stdexcept>

namespace vexo::cli {

int chooseBook(const OptionParser& parser, const common::CommandReport& report,
               const std::string& number, const std::string& id, tools::BookChoice& choice) {
  if (number.empty() == id.empty()) return parser.usageError("give either --number or --id");
  // Kept as typed, before any conversion.
  choice.named = number.empty() ? id : number;
  if (!number.empty()) {
    choice.number = tools::positiveNumberOf(number);
    if (!choice.number)
      return parser.usageError("--number takes a book number from 1, not '" + number + "'");
    return -1;
  }
  try {
    choice.id = tools::storedIdOf(id);
  } catch (const std::invalid_argument& error) {
    return report.fail(error.what());
  }
  return -1;
}

}  // namespace vexo::cli
